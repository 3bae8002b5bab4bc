// SPDX-License-Identifier: MIT
#include "JobLedger.h"

#include "LiveRooms.h"

#include <algorithm>
#include <set>
#include <utility>

namespace rvc_core::detail {

namespace {

using std::chrono::milliseconds;

std::int64_t wallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The rooms a job covers: those it chose, in its order, or every room.
std::vector<const KnownRooms::Room*> roomsOf(const std::vector<int>& chosen,
                                             const KnownRooms& rooms) {
    std::vector<const KnownRooms::Room*> covered;
    for (const KnownRooms::Room& room : rooms.rooms) {
        covered.push_back(&room);
    }
    if (!chosen.empty()) {
        covered.clear();
        for (const int id : chosen) {
            if (const KnownRooms::Room* room = rooms.find(id)) {
                covered.push_back(room);
            }
        }
    }
    return covered;
}

std::string cellsInWords(long count, const char* what) {
    return std::to_string(count) + (count == 1 ? " cell " : " cells ") + what;
}

} // namespace

JobLedger::JobLedger(std::shared_ptr<AbstractClock> clock) : clock(std::move(clock)) {}

milliseconds JobLedger::now() const {
    if (clock) {
        return clock->now();
    }
    return std::chrono::duration_cast<milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

milliseconds JobLedger::counted() const {
    return job->cleaning + (legStart ? now() - *legStart : milliseconds(0));
}

void JobLedger::begin(std::vector<int> rooms) {
    const std::lock_guard<std::mutex> lock(mutex);
    job = Open{std::move(rooms), wallSeconds(), milliseconds(0), 0};
    legStart = now();
}

void JobLedger::resume() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (job && !legStart) {
        legStart = now();
    }
}

void JobLedger::interrupt() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (job && legStart) {
        job->cleaning = counted();
        legStart.reset();
    }
}

void JobLedger::charged() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (job) {
        ++job->charges;
    }
}

std::optional<JobLedger::Open> JobLedger::open() const {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!job) {
        return std::nullopt;
    }
    Open now = *job;
    now.cleaning = counted();
    return now;
}

bool JobLedger::isOpen() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return job.has_value();
}

bool JobLedger::isCleaning() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return job && legStart;
}

void JobLedger::reopen(Open kept) {
    const std::lock_guard<std::mutex> lock(mutex);
    job = std::move(kept);
    legStart.reset();
}

std::optional<JobRecord> JobLedger::end(JobRecord::Ending ending, std::string reason,
                                        const Measure& measure) {
    std::optional<Open> ended;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!job) {
            return std::nullopt;
        }
        ended = *job;
        ended->cleaning = counted();
        job.reset();
        legStart.reset();
    }
    JobRecord record = recordOf(*ended, measure);
    record.ending = ending;
    record.reason = std::move(reason);
    return record;
}

JobRecord JobLedger::recordOf(const Open& job, const Measure& measure) {
    JobRecord record;
    record.startedAt = job.startedAt;
    record.endedAt = std::max(wallSeconds(), job.startedAt);
    record.seconds = std::chrono::duration_cast<std::chrono::seconds>(job.cleaning).count();
    record.charges = job.charges;
    if (!measure.map) {
        record.cleanedPercent = measure.shownPercent;
        record.cleanedSquareMetres = measure.shownCleanedCells * measure.cellSquareMetres;
        return record;
    }
    const OwnMap& map = *measure.map;
    std::set<KnownRooms::Cell> cells;
    for (const KnownRooms::Room* room : roomsOf(job.rooms, measure.rooms)) {
        record.rooms.push_back({room->id, room->name, LiveRooms::cleanedPercent(*room, map)});
        cells.insert(room->cells.begin(), room->cells.end());
    }
    const long cleaned = std::count_if(cells.begin(), cells.end(), [&](const KnownRooms::Cell& c) {
        return map.at(map.start.x + c.x, map.start.y + c.y) == OwnMap::Cell::cleaned;
    });
    record.cleanedSquareMetres = static_cast<double>(cleaned) * measure.cellSquareMetres;
    record.cleanedPercent =
        cells.empty() ? 0 : static_cast<int>(cleaned * 100 / static_cast<long>(cells.size()));
    const long left = static_cast<long>(cells.size()) - cleaned;
    record.missed = left > 0 ? cellsInWords(left, "not cleaned") : "";
    return record;
}

std::string JobLedger::inWords(const JobRecord& job) {
    std::string text;
    for (const JobRecord::RoomShare& room : job.rooms) {
        text += (text.empty() ? "" : ", ") + room.name + " " + std::to_string(room.cleanedPercent) +
                " %";
    }
    if (text.empty()) {
        text = std::to_string(job.cleanedPercent) + " % of the floor";
    }
    return job.missed.empty() ? text : text + ": " + job.missed;
}

} // namespace rvc_core::detail
