// SPDX-License-Identifier: MIT
#include "CoverageReport.h"
#include "CoverageRun.h"
#include "CoverageTrace.h"
#include "MapParser.h"
#include "ReachableFloor.h"
#include "RoomFinder.h"
#include "RoomGenerator.h"
#include "RoomJobs.h"
#include "RouteBound.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The map a robot makes of a room it has cleaned all of: furniture is wall
// to it.
OwnMap ownMapOf(const Room& room) {
    OwnMap map;
    map.width = room.width();
    map.height = room.height();
    map.cells.clear();
    for (int y = 0; y < room.height(); ++y) {
        for (int x = 0; x < room.width(); ++x) {
            map.cells.push_back(room.isBlocked(x, y) ? OwnMap::Cell::wall : OwnMap::Cell::floor);
        }
    }
    map.start = {room.robot().x, room.robot().y};
    return map;
}

// Each room the generator made side by side is one found room that holds at
// least 90 % of its cells and little else.
TEST(GeneratedRoomsTest, EachGeneratedRoomIsOneFoundRoom) {
    const RoomGenerator generator(1);
    int checked = 0;
    for (int number = 0; number < 100; ++number) {
        const RoomGenerator::Generated generated = generator.room(number);
        if (generated.shape != "rooms") {
            continue;
        }
        const Room room = MapParser::parse(generated.map, generated.name);
        const int columns = std::stoi(generated.name.substr(generated.name.find(": ") + 2));
        const int rows = std::stoi(generated.name.substr(generated.name.find('x') + 1));
        const int roomWidth = (room.width() - 1) / columns - 1;
        const int roomHeight = (room.height() - 1) / rows - 1;
        const auto found = RoomFinder::rooms(ownMapOf(room));
        EXPECT_EQ(found.size(), static_cast<std::size_t>(columns * rows)) << generated.name;
        for (const auto& cells : found) {
            // The generated room of the found room's first cell.
            const KnownRooms::Cell first{cells.front().x + room.robot().x,
                                         cells.front().y + room.robot().y};
            const int column = (first.x - 1) / (roomWidth + 1);
            const int row = (first.y - 1) / (roomHeight + 1);
            std::size_t inside = 0;
            std::size_t roomCells = 0;
            for (const auto& cell : cells) {
                const int x = cell.x + room.robot().x;
                const int y = cell.y + room.robot().y;
                inside += (x - 1) / (roomWidth + 1) == column &&
                          (y - 1) / (roomHeight + 1) == row &&
                          (x - 1) % (roomWidth + 1) != roomWidth &&
                          (y - 1) % (roomHeight + 1) != roomHeight;
            }
            for (int y = 1 + row * (roomHeight + 1); y <= row * (roomHeight + 1) + roomHeight;
                 ++y) {
                for (int x = 1 + column * (roomWidth + 1);
                     x <= column * (roomWidth + 1) + roomWidth; ++x) {
                    roomCells += room.isBlocked(x, y) ? 0U : 1U;
                }
            }
            EXPECT_GE(inside * 10, roomCells * 9)
                << generated.name << ", room at " << column << "," << row;
            EXPECT_GE(inside * 10, cells.size() * 9)
                << generated.name << ", room at " << column << "," << row;
        }
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

struct ReachCase {
    const char* name;
    const char* map;
    std::size_t reachable;
};

void PrintTo(const ReachCase& entry, std::ostream* out) {
    *out << entry.name;
}

class ReachableFloorTest : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ReachableFloorTest, CountsTheFloorTheStartReaches) {
    const Room room = MapParser::parse(GetParam().map, GetParam().name);
    const ReachableFloor floor(room);
    EXPECT_EQ(floor.count(), GetParam().reachable);
    EXPECT_TRUE(floor.contains(room.robot().x, room.robot().y));
    EXPECT_FALSE(floor.contains(-1, 0));
    EXPECT_FALSE(floor.contains(room.width(), 0));
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, ReachableFloorTest,
    ::testing::Values(ReachCase{"OpenRoom", "#####\n#^..#\n#...#\n#####\n", 6},
                      ReachCase{"FloorBehindFurniture", "######\n#^.F.#\n#..F.#\n######\n", 4},
                      ReachCase{"DiagonalIsNoWay", "####\n#^F#\n#F.#\n####\n", 1},
                      ReachCase{"BoxedInStart", "#####\n#.F.#\n#F^F#\n#.F.#\n#####\n", 1},
                      ReachCase{"DoorwayOneCellWide", "#######\n#^.#..#\n#.....#\n#######\n", 9},
                      ReachCase{"DustIsFloor", "#####\n#^**#\n#####\n", 3}),
    [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

TEST(ReachableFloorTest, CountsOnlyTheCleanedCellsItReaches) {
    const Room room = MapParser::parse("######\n#^.F.#\n######\n", "room");
    RoomPicture picture = room.picture();
    picture.rows[1] = "#ooFo#"; // the cell behind the furniture cannot be the robot's doing
    EXPECT_EQ(ReachableFloor(room).cleanedIn(picture), 2U);
}

// Cells with floor on two opposite sides and blocked cells on the other two:
// the inside of a passage one cell wide.
std::size_t narrowCells(const Room& room) {
    std::size_t count = 0;
    for (int y = 0; y < room.height(); ++y) {
        for (int x = 0; x < room.width(); ++x) {
            const bool across = room.isBlocked(x - 1, y) && room.isBlocked(x + 1, y) &&
                                !room.isBlocked(x, y - 1) && !room.isBlocked(x, y + 1);
            const bool along = room.isBlocked(x, y - 1) && room.isBlocked(x, y + 1) &&
                               !room.isBlocked(x - 1, y) && !room.isBlocked(x + 1, y);
            count += !room.isBlocked(x, y) && (across || along) ? 1U : 0U;
        }
    }
    return count;
}

TEST(RoomGeneratorTest, EveryRoomFitsAndAllItsFloorIsReachable) {
    for (const std::uint64_t seed : {1ULL, 2ULL, 977ULL}) {
        const RoomGenerator generator(seed);
        std::set<std::string> shapes;
        for (int number = 0; number < 150; ++number) {
            const RoomGenerator::Generated generated = generator.room(number);
            SCOPED_TRACE(generated.name + ", seed " + std::to_string(seed));
            const Room room = MapParser::parse(generated.map, generated.name);
            EXPECT_LE(room.width(), RoomGenerator::maxSide);
            EXPECT_LE(room.height(), RoomGenerator::maxSide);
            EXPECT_EQ(ReachableFloor(room).count(), room.picture().freeCells());
            EXPECT_GE(room.picture().freeCells(), 9U);
            shapes.insert(generated.shape);
        }
        EXPECT_EQ(shapes.size(), 9U)
            << "open, L-shaped, rooms, corridor, island, maze, comb, checker, staircase";
    }
}

TEST(RoomGeneratorTest, ShapesHaveTheirPassagesAndFurniture) {
    const RoomGenerator generator(1);
    for (int number = 0; number < 50; ++number) {
        const RoomGenerator::Generated generated = generator.room(number);
        SCOPED_TRACE(generated.name);
        const Room room = MapParser::parse(generated.map, generated.name);
        if (generated.shape == "corridor") {
            EXPECT_GE(narrowCells(room), 3U);
        }
        if (generated.shape == "rooms") {
            EXPECT_GE(narrowCells(room), 1U) << "a doorway";
        }
        if (generated.shape == "island") {
            EXPECT_NE(generated.map.find("FFFF"), std::string::npos);
        }
        if (generated.shape == "maze") {
            EXPECT_TRUE(RouteBound::of(room).best.has_value()) << "a tree of corridors";
        }
        if (generated.shape == "comb" || generated.shape == "staircase") {
            EXPECT_FALSE(RouteBound::of(room).best.has_value()) << "a hall, or floor between";
        }
        if (generated.shape == "comb") {
            EXPECT_GE(narrowCells(room), 2U) << "narrow teeth";
        }
        if (generated.shape == "checker") {
            EXPECT_GE(std::count(generated.map.begin(), generated.map.end(), 'F'), 4);
        }
    }
}

struct BoundCase {
    const char* name;
    const char* map;
    std::size_t cells;
    std::size_t boundary;
    std::optional<std::size_t> best;
};

void PrintTo(const BoundCase& entry, std::ostream* out) {
    *out << entry.name;
}

class RouteBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(RouteBoundTest, CountsTheCellsTheBoundaryAndTheBestRouteOfATree) {
    const RouteBound bound = RouteBound::of(MapParser::parse(GetParam().map, GetParam().name));
    EXPECT_EQ(bound.cells, GetParam().cells);
    EXPECT_EQ(bound.boundary, GetParam().boundary);
    EXPECT_EQ(bound.best, GetParam().best);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, RouteBoundTest,
    ::testing::Values(
        // From one end: every cell once, the last left by a move off it.
        BoundCase{"CorridorFromItsEnd", "#######\n#^....#\n#######\n", 5, 5, 5},
        // From the middle: one arm there and back, the other there.
        BoundCase{"CorridorFromItsMiddle", "#######\n#..^..#\n#######\n", 5, 5, 7},
        // A T: 2 (6 - 1) - 2 + 1.
        BoundCase{"ATree", "#######\n#..^..#\n###.###\n#######\n", 6, 6, 9},
        // The middle cell of a 3 x 3 room touches no wall; a loop: no tree.
        BoundCase{"OpenRoom", "#####\n#...#\n#.^.#\n#...#\n#####\n", 9, 8, std::nullopt},
        // Floor behind furniture is not counted.
        BoundCase{"BehindFurniture", "######\n#^.F.#\n######\n", 2, 2, 2}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

TEST(RoomGeneratorTest, TheSeedAloneDecidesTheRoom) {
    EXPECT_EQ(RoomGenerator(5).room(7).map, RoomGenerator(5).room(7).map);
    EXPECT_NE(RoomGenerator(5).room(7).map, RoomGenerator(6).room(7).map);
    EXPECT_NE(RoomGenerator(5).room(7).map, RoomGenerator(5).room(12).map);
}

TEST(CoverageTraceTest, ShareAtATimeIsTheLastSampleByThen) {
    CoverageTrace trace(4);
    trace.record(0ms, 0);
    trace.record(1000ms, 1);
    trace.record(3000ms, 2); // a back-off took two seconds
    trace.record(4000ms, 4);
    EXPECT_DOUBLE_EQ(trace.shareAt(999ms), 0.0);
    EXPECT_DOUBLE_EQ(trace.shareAt(1000ms), 0.25);
    EXPECT_DOUBLE_EQ(trace.shareAt(2999ms), 0.25);
    EXPECT_DOUBLE_EQ(trace.shareAt(3000ms), 0.5);
    EXPECT_DOUBLE_EQ(trace.shareAt(1h), 1.0) << "a run that ended earlier stays at its end";
    EXPECT_EQ(trace.iterations(), 3U);
    EXPECT_EQ(trace.duration(), 4000ms);
}

TEST(CoverageTraceTest, IterationsUntilAShareCountWholeCells) {
    CoverageTrace trace(3);
    trace.record(0ms, 0);
    trace.record(1000ms, 2);
    trace.record(2000ms, 2);
    EXPECT_EQ(trace.iterationsUntil(0.5), 1U);
    EXPECT_EQ(trace.iterationsUntil(0.66), 1U);
    EXPECT_FALSE(trace.iterationsUntil(0.9)) << "2 of 3 cells is not 90 %";
    EXPECT_FALSE(trace.iterationsUntil(1.0));
    trace.record(3000ms, 3);
    EXPECT_EQ(trace.iterationsUntil(1.0), 3U);
}

TEST(CoverageTraceTest, RefusesARoomWithoutFloor) {
    EXPECT_THROW(CoverageTrace(0), std::invalid_argument);
}

// A run that cleans one cell an iteration for `perCell` iterations a cell.
CoverageRun::Result runOf(std::size_t cells, double perCell, bool endsAtStart) {
    CoverageTrace trace(cells);
    const auto iterations = static_cast<std::size_t>(perCell * static_cast<double>(cells));
    for (std::size_t iteration = 0; iteration <= iterations; ++iteration) {
        trace.record(std::chrono::seconds(iteration), iteration * cells / iterations);
    }
    return {trace, 0, endsAtStart, endsAtStart};
}

using Strategy = StrategyChoice::Strategy;

struct GoalCase {
    const char* name;
    double mapPerCell;   // each generated room
    double worstPerCell; // one more generated room
    bool mapEndsAtStart;
    double bounceShippedPerCell; // bounce on the shipped map, one cell a minute
    bool met;
    const char* missed; // the start of the line of the goal missed
};

void PrintTo(const GoalCase& entry, std::ostream* out) {
    *out << entry.name;
}

class GoalTest : public ::testing::TestWithParam<GoalCase> {};

TEST_P(GoalTest, JudgesEachGoal) {
    const GoalCase& goals = GetParam();
    std::vector<CoverageReport::Entry> entries{
        {"shipped", true, Strategy::map, runOf(60, 1.0, goals.mapEndsAtStart), "", {}},
        {"shipped",
         true,
         Strategy::bounce,
         runOf(1, goals.bounceShippedPerCell * 3600, false),
         "",
         {}},
        {"room 0", false, Strategy::map, runOf(100, goals.mapPerCell, true), "", {}},
        {"room 1", false, Strategy::map, runOf(100, goals.worstPerCell, true), "", {}},
        {"room 1", false, Strategy::bounce, runOf(100, 1000, false), "", {}}, // no goal
    };
    std::ostringstream out;
    EXPECT_EQ(CoverageReport(entries).judgeGoals(out), goals.met) << out.str();
    if (!goals.met) {
        EXPECT_NE(out.str().find(std::string("MISSED  ") + goals.missed), std::string::npos)
            << out.str();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Goals, GoalTest,
    ::testing::Values(GoalCase{"AllMet", 1.1, 1.8, true, 0.5, true, ""},
                      GoalCase{"MapSlowOnAverage", 1.6, 1.6, true, 0.5, false,
                               "map: at most 1.5 iterations per reachable cell on average"},
                      GoalCase{"MapSlowInOneRoom", 0.5, 2.2, true, 0.5, false,
                               "map: at most 2 iterations per reachable cell, any"},
                      GoalCase{"MapNotHome", 1.0, 1.0, false, 0.5, false,
                               "map: ends by itself at its start cell"},
                      GoalCase{"BounceTooSlow", 1.0, 1.0, true, 1.1, false,
                               "bounce: at least 95 %"}),
    [](const ::testing::TestParamInfo<GoalCase>& info) { return std::string(info.param.name); });

// On a lossy link a map run is sound when it cleans 99 % and ends home, or
// ends lost; one that ends home with less, or does not end, misses.
struct LossGoalCase {
    const char* name;
    double share; // of the second run, which ends home
    bool lost;    // the second run ends lost instead
    bool ended;   // the second run ends by itself
    bool met;
};

void PrintTo(const LossGoalCase& entry, std::ostream* out) {
    *out << entry.name;
}

class LossGoalTest : public ::testing::TestWithParam<LossGoalCase> {};

TEST_P(LossGoalTest, JudgesEachMapRun) {
    const LossGoalCase& goal = GetParam();
    CoverageRun::Result second = runOf(100, 1.0, true);
    if (goal.share < 1.0) {
        second.trace = CoverageTrace(100);
        second.trace.record(std::chrono::seconds(1), static_cast<std::size_t>(goal.share * 100));
    }
    second.endedLost = goal.lost;
    second.endedByItself = goal.ended;
    const std::vector<CoverageReport::Entry> entries{
        {"room 0", false, Strategy::map, runOf(100, 1.2, true), "", {}},
        {"room 1", false, Strategy::map, second, "", {}},
    };
    std::ostringstream out;
    EXPECT_EQ(CoverageReport(entries).judgeLossGoals(out), goal.met) << out.str();
    EXPECT_NE(out.str().find(goal.lost ? "1 of 2 ended lost" : "0 of 2 ended lost"),
              std::string::npos)
        << out.str();
}

INSTANTIATE_TEST_SUITE_P(LossGoals, LossGoalTest,
                         ::testing::Values(LossGoalCase{"AllHomeAndClean", 1.0, false, true, true},
                                           LossGoalCase{"HomeAt99Percent", 0.99, false, true, true},
                                           LossGoalCase{"HomeAt98Percent", 0.98, false, true,
                                                        false},
                                           LossGoalCase{"LostAtAnyShare", 0.30, true, true, true},
                                           LossGoalCase{"NeverEnded", 1.0, false, false, false}),
                         [](const ::testing::TestParamInfo<LossGoalCase>& info) {
                             return std::string(info.param.name);
                         });

// The route aims are marked met or missed beside the judged goals and
// change no verdict: a tree cleaned at 1.167 x its best route. A room above
// its bound is a goal missed.
TEST(CoverageReportTest, ReportsTheRouteAimsWithoutJudgingThem) {
    const RouteBound tree{100, 100, 120}; // 1.2 a cell at best
    const RouteBound open{100, 40, std::nullopt};
    std::vector<CoverageReport::Entry> entries{
        {"shipped", true, Strategy::map, runOf(60, 1.0, true), "", {}},
        {"shipped", true, Strategy::bounce, runOf(1, 0.5 * 3600, false), "", {}},
        {"room 0", false, Strategy::map, runOf(100, 1.4, true), "maze", tree},
        {"room 1", false, Strategy::map, runOf(100, 1.35, true), "open", open},
    };
    std::ostringstream out;
    EXPECT_TRUE(CoverageReport(entries).judgeGoals(out)) << out.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("missed  map: within 1.1 x the best route"), std::string::npos) << text;
    EXPECT_NE(text.find("met     map: at most the spanning-tree bound (n + m) / n, every "
                        "generated room (0 of 2 above)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("1.350 over the 1 that are not trees"), std::string::npos) << text;
    std::ostringstream tables;
    CoverageReport(entries).printTables(tables);
    EXPECT_NE(tables.str().find("maze"), std::string::npos) << tables.str();
    EXPECT_NE(tables.str().find("1.167"), std::string::npos) << "the tree to its best route";

    entries[3].result = runOf(100, 1.45, true); // above its bound of 1.4
    std::ostringstream above;
    EXPECT_FALSE(CoverageReport(entries).judgeGoals(above)) << above.str();
    EXPECT_NE(above.str().find("MISSED  map: at most the spanning-tree bound (n + m) / n, every "
                               "generated room (1 of 2 above)"),
              std::string::npos)
        << above.str();
}

// The second runs from the kept map are shown beside the first and judged
// on their mean.
// The second runs from the kept map are measured and marked, but decide no
// exit status yet: an aim, as the route aims are.
TEST(CoverageReportTest, MeasuresTheSecondRunsFromTheKeptMapAsAnAim) {
    std::vector<CoverageReport::Entry> entries{
        {"room 0", false, Strategy::map, runOf(100, 1.2, true), "open", {}, runOf(100, 1.04, true)},
        {"room 1", false, Strategy::map, runOf(100, 1.3, true), "open", {}, runOf(100, 1.04, true)},
    };
    std::ostringstream met;
    EXPECT_TRUE(CoverageReport(entries).judgeGoals(met)) << met.str();
    EXPECT_NE(met.str().find("met     map, a second run from the kept map"), std::string::npos)
        << met.str();
    entries[1].keptRun = runOf(100, 1.1, true);
    std::ostringstream missed;
    EXPECT_TRUE(CoverageReport(entries).judgeGoals(missed));
    EXPECT_NE(missed.str().find("missed  map, a second run from the kept map: at most 1.05 "
                                "iterations per reachable cell on average, generated rooms "
                                "(1.07; not judged)"),
              std::string::npos)
        << missed.str();
    std::ostringstream tables;
    CoverageReport(entries).printTables(tables);
    EXPECT_NE(tables.str().find("map kept"), std::string::npos) << tables.str();
}

TEST(CoverageReportTest, CurvesHaveABlockPerShippedMapAndAColumnPerStrategy) {
    std::vector<CoverageReport::Entry> entries{
        {"flat", true, Strategy::wall, runOf(60, 60.0, false), "", {}},
        {"flat", true, Strategy::map, runOf(60, 1.0, true), "", {}},
        {"room 0", false, Strategy::map, runOf(10, 1.0, true), "", {}},
    };
    std::ostringstream out;
    CoverageReport(entries).writeCurves(out);
    const std::string curves = out.str();
    EXPECT_EQ(
        curves.rfind("# flat: minute wall bounce map\n0.00 0.0 NaN 0.0\n0.17 0.0 NaN 16.7\n", 0),
        0U)
        << curves;
    EXPECT_NE(curves.find("\n1.00 1.7 NaN 100.0\n"), std::string::npos) << curves;
    EXPECT_NE(curves.find("\n60.00 100.0 NaN 100.0\n\n\n"), std::string::npos) << curves;
    EXPECT_EQ(curves.find("room 0"), std::string::npos);
}

// The runs themselves: the robot on simulated time, through the room
// simulator on loopback UDP.
TEST(CoverageRunTest, TheMapStrategyCleansARingAndEndsByItselfAtItsStart) {
    const Room ring = MapParser::parse("#####\n#...#\n#.#.#\n#^..#\n#####\n", "ring");
    const CoverageRun::Result result =
        CoverageRun::run(ring, {Strategy::map, 1, std::chrono::hours(1), false});
    EXPECT_TRUE(result.endedByItself);
    EXPECT_TRUE(result.endedAtStart);
    EXPECT_DOUBLE_EQ(result.trace.finalShare(), 1.0);
    EXPECT_EQ(result.trace.reachable(), 8U);
    ASSERT_TRUE(result.trace.iterationsUntil(1.0));
    EXPECT_LE(*result.trace.iterationsUntil(1.0), 16U);
    EXPECT_LT(result.trace.duration(), std::chrono::minutes(1));
}

TEST(CoverageRunTest, ARobotThatNeverStopsRunsToTheLimitAndItsBackOffsCount) {
    // Facing the wall in a corridor one cell high: every turn meets a wall.
    const Room corridor = MapParser::parse("#.^.#\n", "corridor");
    const CoverageRun::Result result =
        CoverageRun::run(corridor, {Strategy::wall, 1, std::chrono::minutes(3), false});
    EXPECT_FALSE(result.endedByItself);
    EXPECT_GE(result.trace.duration(), std::chrono::minutes(3));
    EXPECT_LE(result.trace.duration(), std::chrono::minutes(3) + std::chrono::seconds(4));
    EXPECT_GT(result.backOffs, 10U);
    EXPECT_LT(result.trace.iterations(), 180U) << "each back-off takes two seconds more";
}

TEST(CoverageRunTest, UntilCleanEndsOnceEveryCellIsClean) {
    const Room room = MapParser::parse("######\n#^...#\n######\n", "row");
    const CoverageRun::Result result =
        CoverageRun::run(room, {Strategy::bounce, 3, std::chrono::hours(1), true});
    EXPECT_DOUBLE_EQ(result.trace.finalShare(), 1.0);
    EXPECT_FALSE(result.endedByItself);
    EXPECT_LE(result.trace.duration(), std::chrono::minutes(2)) << "looked at every minute";
}

// A robot that starts at its dock with the map an earlier run kept plans
// from it at once: no exploring what it knows.
TEST(KeptMapRunTest, ASecondRunOfTheFlatPlansFromTheKeptMap) {
    const Room flat = MapParser::loadFile(std::string(RVC_MAPS_DIR) + "/flat.txt");
    CoverageRun::Settings settings;
    settings.strategy = Strategy::map;
    settings.seed = 1;
    settings.limit = std::chrono::hours(2);
    const CoverageRun::Result first = CoverageRun::run(flat, settings);
    ASSERT_TRUE(first.ownMap);
    settings.keptMap = first.ownMap;
    const CoverageRun::Result second = CoverageRun::run(flat, settings);
    EXPECT_TRUE(second.endedByItself);
    EXPECT_TRUE(second.endedAtStart);
    EXPECT_DOUBLE_EQ(second.trace.finalShare(), 1.0);
    const auto firstUntilClean = first.trace.iterationsUntil(1.0);
    const auto secondUntilClean = second.trace.iterationsUntil(1.0);
    ASSERT_TRUE(firstUntilClean && secondUntilClean);
    EXPECT_LT(*secondUntilClean, *firstUntilClean);
}

// Since the map was kept, a door was shut and a table moved: the map
// follows the readings, and the run cleans what it can reach and ends at
// its start.
TEST(KeptMapRunTest, WhereTheRoomChangedTheMapFollowsTheReadings) {
    const Room before = MapParser::parse("###########\n"
                                         "#^...#....#\n"
                                         "#.FF.#....#\n"
                                         "#.FF......#\n"
                                         "#....#....#\n"
                                         "###########\n",
                                         "before");
    const Room after = MapParser::parse("###########\n"
                                        "#^...#....#\n"
                                        "#....#....#\n"
                                        "#.F..#....#\n"
                                        "#.F..#....#\n"
                                        "###########\n",
                                        "after");
    CoverageRun::Settings settings;
    settings.strategy = Strategy::map;
    settings.seed = 1;
    settings.limit = std::chrono::hours(1);
    settings.keptMap = CoverageRun::run(before, settings).ownMap;
    ASSERT_TRUE(settings.keptMap);
    const CoverageRun::Result result = CoverageRun::run(after, settings);
    EXPECT_TRUE(result.endedByItself);
    EXPECT_TRUE(result.endedAtStart);
    EXPECT_DOUBLE_EQ(result.trace.finalShare(), 1.0);
    ASSERT_TRUE(result.ownMap);
    const OwnMap& map = *result.ownMap;
    EXPECT_EQ(map.at(map.start.x + 4, map.start.y + 2), OwnMap::Cell::wall) << "the shut door";
    EXPECT_EQ(map.at(map.start.x + 1, map.start.y + 1), OwnMap::Cell::cleaned)
        << "where the table was";
}

} // namespace

namespace {

// Through a link of its own that loses 5 % of the datagrams each way and
// holds a reply now and then, on the run's clock or a relay on UDP in real
// time: the map robot ends home with the ring clean, or lost.
class LossyLinkRunTest : public ::testing::TestWithParam<bool> {};

TEST_P(LossyLinkRunTest, OnALossyLinkTheMapStrategyEndsHomeCleanOrLost) {
    const Room ring = MapParser::parse("#####\n#...#\n#.#.#\n#^..#\n#####\n", "ring");
    CoverageRun::Settings settings;
    settings.strategy = Strategy::map;
    settings.seed = 3;
    settings.limit = std::chrono::hours(1);
    settings.lossPercent = 5;
    settings.delay = true;
    settings.realTimeLink = GetParam();
    const CoverageRun::Result result = CoverageRun::run(ring, settings);
    EXPECT_TRUE(result.endedByItself);
    if (!result.endedLost) {
        EXPECT_TRUE(result.endedAtStart);
        EXPECT_DOUBLE_EQ(result.trace.finalShare(), 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, LossyLinkRunTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "UdpRelayInRealTime"
                                                           : "OnTheRunsClock");
                         });

// Each room found in the kept map is cleaned whole as a job of its own and
// the run ends at the dock; the way is counted from the dock to the room.
TEST(RoomJobsTest, CleansEachFoundRoomAloneFromTheKeptMap) {
    const Room room = MapParser::parse("#############\n"
                                       "#.....#.....#\n"
                                       "#.....#.....#\n"
                                       "#..^........#\n"
                                       "#.....#.....#\n"
                                       "#############\n",
                                       "two rooms");
    CoverageRun::Settings settings;
    settings.strategy = StrategyChoice::Strategy::map;
    settings.seed = 1;
    settings.limit = 24h;
    const CoverageRun::Result first = CoverageRun::run(room, settings);
    ASSERT_TRUE(first.ownMap);
    const RoomJobs jobs = RoomJobs::run("two rooms", room, *first.ownMap, settings);
    ASSERT_EQ(jobs.all().size(), 2U);
    std::vector<std::size_t> ways;
    for (const RoomJobs::Job& job : jobs.all()) {
        EXPECT_TRUE(job.whole) << "room " << job.room;
        EXPECT_TRUE(job.endedAtStart) << "room " << job.room;
        EXPECT_GE(job.iterations, job.cells) << "room " << job.room;
        ways.push_back(job.way);
    }
    std::sort(ways.begin(), ways.end());
    EXPECT_EQ(ways, (std::vector<std::size_t>{0, 4}))
        << "the dock's own room, and through the doorway";
    std::ostringstream out;
    EXPECT_TRUE(jobs.judge(out)) << out.str();
}

struct RoomJobGoalCase {
    friend void PrintTo(const RoomJobGoalCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::vector<RoomJobs::Job> jobs;
    bool met;
};

const RoomJobGoalCase roomJobGoalCases[] = {
    {"AtTheBound", {{1, 80, 10, 130, true, true}, {2, 20, 0, 20, true, true}}, true},
    {"OneAboveIt", {{1, 80, 10, 131, true, true}, {2, 20, 0, 20, true, true}}, false},
    {"OneNotWhole", {{1, 80, 10, 100, false, true}}, false},
    {"OneNotHome", {{1, 80, 10, 100, true, false}}, false},
    {"NoRooms", {}, false},
};

class RoomJobGoalTest : public ::testing::TestWithParam<RoomJobGoalCase> {};

TEST_P(RoomJobGoalTest, JudgesEveryRoomsJob) {
    std::ostringstream out;
    EXPECT_EQ(RoomJobs("flat", GetParam().jobs).judge(out), GetParam().met) << out.str();
    EXPECT_EQ(out.str().rfind(GetParam().met ? "met " : "MISSED ", 0), 0U) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Jobs, RoomJobGoalTest, ::testing::ValuesIn(roomJobGoalCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
