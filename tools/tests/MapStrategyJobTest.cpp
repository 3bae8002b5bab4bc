// SPDX-License-Identifier: MIT
// The map strategy cleaning a job of chosen areas through the room
// simulator's devices, on simulated time: which cells it cleans and in what
// order, a job replaced under way, an interrupted job resumed, and what a run
// leaves and why.

#include "CleaningJob.h"
#include "MapStrategy.h"
#include "OwnMap.h"
#include "StrategyRig.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using namespace strategy_rig;

// Three rooms in a row, the robot in the left one, facing up (so that its
// own map lies as the room does, its start at 2,2): A x 1-3, B x 5-9, C x
// 11-15, all y 1-4, joined by doorways at 4,2 and 10,4.
const char* const threeRooms = "#################\n"
                               "#...#.....#.....#\n"
                               "#.^.......#.....#\n"
                               "#...#.....#.....#\n"
                               "#...#...........#\n"
                               "#################\n";
// The same with the doorway into C shut, and with a table moved into C.
const char* const doorToCShut = "#################\n"
                                "#...#.....#.....#\n"
                                "#.^.......#.....#\n"
                                "#...#.....#.....#\n"
                                "#...#.....#.....#\n"
                                "#################\n";
const char* const tableInC = "#################\n"
                             "#...#.....#.....#\n"
                             "#.^.......#..F..#\n"
                             "#...#.....#.....#\n"
                             "#...#...........#\n"
                             "#################\n";
constexpr int startX = 2;
constexpr int startY = 2;

struct Rect {
    int left, top, right, bottom; // room cells, inclusive
};
const Rect roomA{1, 1, 3, 4};
const Rect roomB{5, 1, 9, 4};
const Rect roomC{11, 1, 15, 4};

// An area of the rectangle's room cells, in the job's frame (start at 0,0).
CleaningJob::Area areaOf(int id, const Rect& rect) {
    CleaningJob::Area area{id, {}};
    for (int y = rect.top; y <= rect.bottom; ++y) {
        for (int x = rect.left; x <= rect.right; ++x) {
            area.cells.push_back({x - startX, y - startY});
        }
    }
    return area;
}

CleaningJob jobOf(const std::vector<Rect>& rects,
                  CleaningJob::Order order = CleaningJob::Order::asGiven) {
    CleaningJob job;
    for (std::size_t index = 0; index < rects.size(); ++index) {
        job.areas.push_back(areaOf(static_cast<int>(index) + 1, rects[index]));
    }
    job.order = order;
    return job;
}

OwnMap::Cell ownCellAt(const OwnMap& own, const CleaningJob::Cell& cell) {
    return own.at(cell.x + own.start.x, cell.y + own.start.y);
}

bool allCleaned(const OwnMap& own, const CleaningJob::Area& area) {
    return std::all_of(area.cells.begin(), area.cells.end(), [&](const auto& cell) {
        return ownCellAt(own, cell) == OwnMap::Cell::cleaned;
    });
}

bool inJob(const CleaningJob& job, int roomX, int roomY) {
    return std::any_of(job.areas.begin(), job.areas.end(), [&](const auto& area) {
        return std::any_of(area.cells.begin(), area.cells.end(), [&](const auto& cell) {
            return cell.x == roomX - startX && cell.y == roomY - startY;
        });
    });
}

// A map strategy on a room, with the job given.
struct JobRun {
    std::shared_ptr<MapStrategy> strategy;
    StrategyRun run;

    explicit JobRun(const std::string& map)
        : run(map, [this](std::shared_ptr<AbstractDriveMotor> motor) {
              strategy = std::make_shared<MapStrategy>(std::move(motor));
              return strategy;
          }) {}

    // The own map of a whole-floor run that ended at home.
    OwnMap cleanWholeFloor() {
        EXPECT_TRUE(run.clean(24h));
        return strategy->ownMap();
    }
};

// The own map of a whole-floor run of `map`, to start a job from.
OwnMap keptMapOf(const std::string& map) {
    JobRun first(map);
    return first.cleanWholeFloor();
}

// What a run left that is no cell outside the job: room cells and why.
struct Left {
    int x;
    int y;
    OwnMap::Missed::Why why;
    bool operator==(const Left& other) const {
        return x == other.x && y == other.y && why == other.why;
    }
};

// Every floor cell outside the job is listed as not chosen, and nothing
// else outside it is; the rest of the list, in room cells.
std::vector<Left> leftInJob(const OwnMap& own, const CleaningJob& job) {
    std::vector<Left> left;
    for (const OwnMap::Missed& missed : own.missed) {
        const int x = missed.cell.x - own.start.x + startX;
        const int y = missed.cell.y - own.start.y + startY;
        const bool chosen = job.areas.empty() || inJob(job, x, y);
        EXPECT_EQ(missed.why == OwnMap::Missed::Why::notChosen, !chosen) << x << "," << y;
        if (chosen) {
            left.push_back({x, y, missed.why});
        }
    }
    std::size_t outsideFloor = 0;
    for (int y = 0; y < own.height; ++y) {
        for (int x = 0; x < own.width; ++x) {
            const bool chosen =
                job.areas.empty() || inJob(job, x - own.start.x + startX, y - own.start.y + startY);
            outsideFloor += !chosen && own.at(x, y) == OwnMap::Cell::floor ? 1 : 0;
        }
    }
    EXPECT_EQ(own.missed.size() - left.size(), outsideFloor) << "floor outside the job not listed";
    return left;
}

struct JobCase {
    friend void PrintTo(const JobCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::vector<Rect> rooms;
    CleaningJob::Order order;
    bool fromKeptMap;                  // else on a map of nothing but its start
    std::vector<std::size_t> finished; // the job's areas in the order they were done
};

const JobCase jobCases[] = {
    {"ItsOwnRoom", {roomA}, CleaningJob::Order::asGiven, true, {0}},
    {"TheNextRoom", {roomB}, CleaningJob::Order::asGiven, true, {0}},
    {"TheFarRoom", {roomC}, CleaningJob::Order::asGiven, true, {0}},
    {"TheFarRoomOnANewMap", {roomC}, CleaningJob::Order::asGiven, false, {0}},
    {"FarThenNearAsGiven", {roomC, roomB}, CleaningJob::Order::asGiven, true, {0, 1}},
    {"NearFirstOfFarAndNear", {roomC, roomB}, CleaningJob::Order::nearestFirst, true, {1, 0}},
    {"NearFirstOnANewMap", {roomC, roomA}, CleaningJob::Order::nearestFirst, false, {1, 0}},
};

class MapStrategyJob : public ::testing::TestWithParam<JobCase> {};

// Every cell of the job is cleaned, area by area in the order asked, and
// the run ends at home with the job complete, having left only cells
// outside it.
TEST_P(MapStrategyJob, CleansTheChosenAreasInOrderAndEndsAtHome) {
    const JobCase& c = GetParam();
    const CleaningJob job = jobOf(c.rooms, c.order);
    JobRun run(threeRooms);
    if (c.fromKeptMap) {
        run.strategy->startFrom(keptMapOf(threeRooms));
    }
    run.strategy->setJob(job);
    std::vector<std::size_t> finished;
    run.run.network->hook = [&](const std::string& request) {
        if (request != "FIND_OBSTACLE") {
            return;
        }
        const OwnMap own = run.strategy->ownMap();
        for (std::size_t area = 0; area < job.areas.size(); ++area) {
            if (allCleaned(own, job.areas[area]) &&
                std::find(finished.begin(), finished.end(), area) == finished.end()) {
                finished.push_back(area);
            }
        }
    };
    ASSERT_TRUE(run.run.clean(24h));
    const OwnMap own = run.strategy->ownMap();
    EXPECT_EQ(own.progress, OwnMap::Progress::home);
    EXPECT_TRUE(own.complete);
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(leftInJob(own, job), std::vector<Left>{});
    const RoomPicture room = run.run.room->picture();
    EXPECT_EQ(room.robotX, startX);
    EXPECT_EQ(room.robotY, startY);
    for (const Rect& rect : c.rooms) {
        for (int y = rect.top; y <= rect.bottom; ++y) {
            for (int x = rect.left; x <= rect.right; ++x) {
                EXPECT_EQ(room.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)],
                          RoomPicture::cleaned)
                    << x << "," << y;
            }
        }
    }
    EXPECT_LT(room.cleanedCells(), reachableCells(room)) << "it cleaned the whole floor";
}

INSTANTIATE_TEST_SUITE_P(ThreeRooms, MapStrategyJob, ::testing::ValuesIn(jobCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
