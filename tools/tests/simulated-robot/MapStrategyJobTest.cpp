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
            outsideFloor += !chosen && own.at(x, y) == OwnMap::Cell::floor ? 1U : 0U;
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

bool standsIn(const OwnMap& own, const Rect& rect) {
    const int x = own.robot.x - own.start.x + startX;
    const int y = own.robot.y - own.start.y + startY;
    return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

struct ReplacedCase {
    friend void PrintTo(const ReplacedCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::function<bool(const OwnMap&)> replaceWhen; // seen at each reading
};

const ReplacedCase replacedCases[] = {
    {"InTheFirstJobsRoom",
     [](const OwnMap& own) {
         return standsIn(own, roomC);
     }},
    {"OnTheWayHomeWithTheFirstJobDone",
     [](const OwnMap& own) {
         return own.complete && standsIn(own, roomB);
     }},
};

class MapStrategyJobReplaced : public ::testing::TestWithParam<ReplacedCase> {};

// A job set under way takes the place of the last: the robot cleans the
// new one whole and ends at home, what it left of the first not chosen.
TEST_P(MapStrategyJobReplaced, GoesOnWithTheNewJob) {
    JobRun run(threeRooms);
    run.strategy->startFrom(keptMapOf(threeRooms));
    run.strategy->setJob(jobOf({roomC}));
    const CleaningJob second = jobOf({roomA});
    bool replaced = false;
    run.run.network->hook = [&](const std::string& request) {
        if (request == "FIND_OBSTACLE" && !replaced &&
            GetParam().replaceWhen(run.strategy->ownMap())) {
            run.strategy->setJob(second);
            replaced = true;
        }
    };
    ASSERT_TRUE(run.run.clean(24h));
    ASSERT_TRUE(replaced);
    const OwnMap own = run.strategy->ownMap();
    EXPECT_EQ(own.progress, OwnMap::Progress::home);
    EXPECT_TRUE(own.complete);
    EXPECT_TRUE(allCleaned(own, second.areas.front()));
    EXPECT_EQ(leftInJob(own, second), std::vector<Left>{});
    ASSERT_EQ(run.strategy->job().areas.size(), 1U);
    EXPECT_EQ(run.strategy->job().areas.front().cells.size(), second.areas.front().cells.size());
}

INSTANTIATE_TEST_SUITE_P(ThreeRooms, MapStrategyJobReplaced, ::testing::ValuesIn(replacedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The iterations of a run of `job` from `kept`, resumed or started afresh,
// each on a room of its own (as after the program restarted).
long long iterationsFrom(const OwnMap& kept, const CleaningJob& job, bool resume) {
    JobRun run(threeRooms);
    run.strategy->setJob(job);
    if (resume) {
        run.strategy->resumeFrom(kept);
    } else {
        run.strategy->startFrom(kept);
    }
    EXPECT_TRUE(run.run.clean(24h));
    const OwnMap own = run.strategy->ownMap();
    EXPECT_EQ(own.progress, OwnMap::Progress::home);
    EXPECT_TRUE(own.complete);
    for (const CleaningJob::Area& area : job.areas) {
        EXPECT_TRUE(allCleaned(own, area)) << "area " << area.id;
    }
    EXPECT_EQ(leftInJob(own, job), std::vector<Left>{});
    return run.run.iterations();
}

// A job asked home halfway goes on from what it had cleaned: fewer
// iterations than starting it over by at least half the cells it had done.
TEST(MapStrategyJobResumed, KeepsCleanedCellsAndFinishesWhatIsLeft) {
    const CleaningJob job = jobOf({roomB, roomC});
    JobRun interrupted(threeRooms);
    interrupted.strategy->startFrom(keptMapOf(threeRooms));
    interrupted.strategy->setJob(job);
    int readings = 0;
    interrupted.run.network->hook = [&](const std::string& request) {
        if (request == "FIND_OBSTACLE" && ++readings == 30) {
            interrupted.strategy->returnToBase();
        }
    };
    ASSERT_TRUE(interrupted.run.clean(24h));
    const OwnMap kept = interrupted.strategy->ownMap();
    ASSERT_EQ(kept.progress, OwnMap::Progress::home);
    ASSERT_FALSE(kept.complete);
    EXPECT_TRUE(kept.missed.empty()) << "a run asked home was cut short, nothing it missed";
    long long done = 0;
    for (const CleaningJob::Area& area : job.areas) {
        for (const CleaningJob::Cell& cell : area.cells) {
            done += ownCellAt(kept, cell) == OwnMap::Cell::cleaned ? 1 : 0;
        }
    }
    ASSERT_GT(done, 5);
    const long long resumed = iterationsFrom(kept, job, true);
    const long long over = iterationsFrom(kept, job, false);
    EXPECT_LE(resumed + done / 2, over);
}

TEST(MapStrategyJobResumed, AJobWithNothingLeftEndsAtOnce) {
    JobRun run(threeRooms);
    run.strategy->resumeFrom(keptMapOf(threeRooms));
    ASSERT_TRUE(run.run.clean(24h));
    EXPECT_EQ(run.run.iterations(), 1);
    const OwnMap own = run.strategy->ownMap();
    EXPECT_EQ(own.progress, OwnMap::Progress::home);
    EXPECT_TRUE(own.missed.empty());
}

struct MissedCase {
    friend void PrintTo(const MissedCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    const char* keptFrom; // the room the kept map was made in
    const char* room;     // the room the job runs in
    std::vector<Rect> job;
    std::vector<Left> left; // row by row
};

// A pocket of floor in the middle of room B that walls close off.
const char* const pocketInB = "#################\n"
                              "#...#.....#.....#\n"
                              "#.^.......#.....#\n"
                              "#...#..#..#.....#\n"
                              "#...#.#.#.......#\n"
                              "#################\n";

std::vector<Left> everyCellOf(const Rect& rect, OwnMap::Missed::Why why) {
    std::vector<Left> cells;
    for (int y = rect.top; y <= rect.bottom; ++y) {
        for (int x = rect.left; x <= rect.right; ++x) {
            cells.push_back({x, y, why});
        }
    }
    return cells;
}

const MissedCase missedCases[] = {
    {"APocketWithNoWayIn", pocketInB, pocketInB, {roomB}, {{7, 4, OwnMap::Missed::Why::noWayIn}}},
    {"ThePocketOnTheWholeFloor", pocketInB, pocketInB, {}, {}},
    {"ATableMovedIn", threeRooms, tableInC, {roomC}, {{13, 2, OwnMap::Missed::Why::blocked}}},
    {"TheDoorShut",
     threeRooms,
     doorToCShut,
     {roomC},
     everyCellOf(roomC, OwnMap::Missed::Why::noWayIn)},
    {"TheDoorShutOnTheWholeFloor",
     threeRooms,
     doorToCShut,
     {},
     [] {
         std::vector<Left> left = everyCellOf({10, 1, 15, 4}, OwnMap::Missed::Why::noWayIn);
         left.erase(std::remove_if(left.begin(), left.end(),
                                   [](const Left& cell) { return cell.x == 10 && cell.y < 4; }),
                    left.end());
         for (Left& cell : left) {
             if (cell.x == 10) {
                 cell.why = OwnMap::Missed::Why::blocked;
             }
         }
         return left;
     }()},
};

class MapStrategyJobMissed : public ::testing::TestWithParam<MissedCase> {};

// At home, the run lists each cell of the job it left and why: floor no
// known way leads to, and floor it knew that turned blocked.
TEST_P(MapStrategyJobMissed, ListsWhatItLeftAndWhy) {
    const MissedCase& c = GetParam();
    const CleaningJob job = jobOf(c.job);
    JobRun run(c.room);
    run.strategy->startFrom(keptMapOf(c.keptFrom));
    run.strategy->setJob(job);
    ASSERT_TRUE(run.run.clean(24h));
    const OwnMap own = run.strategy->ownMap();
    EXPECT_EQ(own.progress, OwnMap::Progress::home);
    EXPECT_TRUE(own.complete);
    EXPECT_EQ(leftInJob(own, job), c.left);
}

INSTANTIATE_TEST_SUITE_P(ThreeRooms, MapStrategyJobMissed, ::testing::ValuesIn(missedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
