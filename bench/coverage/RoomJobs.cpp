// SPDX-License-Identifier: MIT
#include "RoomJobs.h"

#include "JobAccount.h"
#include "KnownRooms.h"
#include "ReportTable.h"
#include "RoomFinder.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

namespace {

using coverage_report::fixed;

// Cleans each room found in a kept map as a job of its own and compares the run's iterations with
// the least that job could take. RoomJobs::run() does the work: for each room it measures the way
// from the start with wayTo(), runs the job and checks the map that run leaves with wholeOn().
// Room cells are counted from a map's start while map cells have absolute positions, so both
// helpers convert between the two. printTable() and judge() only read the finished jobs.
constexpr double mostOverLeast = 1.3;

bool passable(const OwnMap& map, int x, int y) {
    const OwnMap::Cell cell = map.at(x, y);
    return cell == OwnMap::Cell::floor || cell == OwnMap::Cell::cleaned;
}

std::size_t slotOf(const OwnMap& map, OwnMap::Position at) {
    return static_cast<std::size_t>(at.y) * static_cast<std::size_t>(map.width) +
           static_cast<std::size_t>(at.x);
}

// The fewest moves over the map's passable cells from its start to a cell
// of `room` (given from the start, as rooms are).
std::size_t wayTo(const OwnMap& map, const KnownRooms::Room& room) {
    // -1 marks a cell not reached yet, so the array is both the distances and the visited set.
    std::vector<int> moves(map.cells.size(), -1);
    std::deque<OwnMap::Position> queue{map.start};
    moves[slotOf(map, map.start)] = 0;
    while (!queue.empty()) {
        const OwnMap::Position at = queue.front();
        queue.pop_front();
        const int here = moves[slotOf(map, at)];
        const KnownRooms::Cell cell{at.x - map.start.x, at.y - map.start.y};
        // Cells leave the queue in order of distance, so the first one that lies in the room is
        // also the nearest. The search needs room.cells sorted.
        if (std::binary_search(room.cells.begin(), room.cells.end(), cell)) {
            return static_cast<std::size_t>(here);
        }
        for (const auto& [dx, dy] : {std::pair{0, -1}, {1, 0}, {0, 1}, {-1, 0}}) {
            const OwnMap::Position next{at.x + dx, at.y + dy};
            if (!passable(map, next.x, next.y)) {
                continue;
            }
            // slotOf() checks no range, so the slot of a neighbour is taken only once passable()
            // has accepted it.
            int& reached = moves[slotOf(map, next)];
            if (reached < 0) {
                reached = here + 1;
                queue.push_back(next);
            }
        }
    }
    return 0; // no way: the room is the start's own, or out of reach
}

// Adds the start of the map it is given, so cells found on the kept map can be looked up on the
// run's own. A single cell that is not cleaned, even plain floor, makes the room not whole.
bool wholeOn(const OwnMap& map, const KnownRooms::Room& room) {
    return std::all_of(room.cells.begin(), room.cells.end(), [&](const KnownRooms::Cell& cell) {
        return map.at(cell.x + map.start.x, cell.y + map.start.y) == OwnMap::Cell::cleaned;
    });
}

} // namespace

double RoomJobs::Job::ratio() const {
    // A room of 40 cells 5 moves away needs at least 40 + 2 * 5 = 50 iterations: 60 give 1.2,
    // within the limit, and 66 give 1.32, past it.
    return least() == 0 ? 0.0 : static_cast<double>(iterations) / static_cast<double>(least());
}

RoomJobs RoomJobs::run(const std::string& map, const Room& room, const OwnMap& kept,
                       const CoverageRun::Settings& settings) {
    const KnownRooms rooms = RoomFinder::update(kept, {});
    std::vector<Job> jobs;
    for (const KnownRooms::Room& found : rooms.rooms) {
        // Each job starts from a fresh copy with the same kept map, so none builds on what an
        // earlier job cleaned.
        CoverageRun::Settings one = settings;
        one.keptMap = kept;
        one.job = JobAccount::jobOf(rooms, {found.id});
        const CoverageRun::Result result = CoverageRun::run(room, one);
        // A run that leaves no map counts as not whole. Standing on the start cell is not enough
        // either: the run must also have ended by itself.
        jobs.push_back({found.id, found.cells.size(), wayTo(kept, found), result.trace.iterations(),
                        result.ownMap && wholeOn(*result.ownMap, found),
                        result.endedByItself && result.endedAtStart});
    }
    return RoomJobs(map, std::move(jobs));
}

void RoomJobs::printTable(std::ostream& out) const {
    out << "\nRoom jobs on " << map
        << ": each room the robot found, cleaned alone from the map the first run kept;\n"
           "its cells, the fewest moves from the dock to it, the run's iterations, and\n"
           "those over the cells and the way there and back\n\n";
    const coverage_report::Table table({4, 5, 3, 10, 5, 5, 8});
    table.row(out, {"room", "cells", "way", "iterations", "ratio", "whole", "ended"});
    for (const Job& job : jobs) {
        table.row(out,
                  {std::to_string(job.room), std::to_string(job.cells), std::to_string(job.way),
                   std::to_string(job.iterations), fixed(job.ratio(), 2), job.whole ? "yes" : "no",
                   job.endedAtStart ? "at start" : "no"});
    }
}

bool RoomJobs::judge(std::ostream& out) const {
    // With no jobs this is the end iterator; the report line below tests for that before it reads
    // the worst job.
    const auto worst = std::max_element(
        jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.ratio() < b.ratio(); });
    const bool sound = std::all_of(jobs.begin(), jobs.end(), [](const Job& job) {
        return job.whole && job.endedAtStart && job.ratio() <= mostOverLeast;
    });
    // all_of() is true for an empty list, so a map without rooms has to be ruled out separately.
    const bool met = !jobs.empty() && sound;
    out << (met ? "met     " : "MISSED  ") << "map, a job of one room of " << map
        << ": whole, home, at most 1.3 x (its cells + the way there and back), every room ("
        << (jobs.empty() ? std::string("no rooms")
                         : "worst " + fixed(worst->ratio(), 2) + ", room " +
                               std::to_string(worst->room) + (sound ? "" : "; not all sound"))
        << ")\n";
    return met;
}
