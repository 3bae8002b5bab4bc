// SPDX-License-Identifier: MIT
// The map strategy's planner on small grids drawn as text, with no robot and
// no simulator: which way it goes first for each goal and cost, and that one
// planner searches many times as a fresh one would.

#include "GridPlanner.h"

#include "MapGrid.h"
#include "PlanRules.h"
#include "PocketMeter.h"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace rvc_core::detail {

// Directions by name in a failure's message.
void PrintTo(Direction direction, std::ostream* out) {
    static const char* const names[] = {"up", "right", "down", "left"};
    *out << names[static_cast<int>(direction)];
}

} // namespace rvc_core::detail

namespace {

using rvc_core::detail::AnyGoalAlike;
using rvc_core::detail::CoverageOrder;
using rvc_core::detail::Direction;
using rvc_core::detail::FartherFromTheStartFirst;
using rvc_core::detail::GridPlanner;
using rvc_core::detail::GridPoint;
using rvc_core::detail::MapGrid;
using rvc_core::detail::MostShutInFirst;
using rvc_core::detail::PocketMeter;
using rvc_core::detail::PocketsFirst;
using rvc_core::detail::Pose;
using rvc_core::detail::TheCell;
using rvc_core::detail::UncleanedFloor;

// A grid drawn row by row: '#' wall, '.' floor, 'o' cleaned, 'H' a cleaned
// home cell, '?' or ' ' unknown, and the robot as ^ > v < (facing up, right,
// down, left) on floor it has not left yet.
struct Drawn {
    MapGrid grid;
    Pose robot;
    GridPoint home;
};

Drawn draw(const std::vector<std::string>& rows) {
    Drawn drawn;
    const std::string robots = "^>v<";
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const GridPoint point{static_cast<int>(x), static_cast<int>(y)};
            const char glyph = rows[y][x];
            if (robots.find(glyph) != std::string::npos) {
                drawn.robot = {point, static_cast<Direction>(robots.find(glyph))};
            }
            if (glyph == 'H') {
                drawn.home = point;
            }
            if (glyph == '#') {
                drawn.grid.set(point, OwnMap::Cell::wall);
            } else if (glyph == 'o' || glyph == 'H') {
                drawn.grid.set(point, OwnMap::Cell::cleaned);
            } else if (glyph == '.' || robots.find(glyph) != std::string::npos) {
                drawn.grid.set(point, OwnMap::Cell::floor);
            }
        }
    }
    return drawn;
}

enum class Goal { clean, home };

struct PlanCase {
    friend void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::vector<std::string> rows;
    Goal goal;
    std::optional<Direction> first; // nothing: no goal can be reached
};

std::optional<Direction> planOn(GridPlanner& planner, const Drawn& drawn, Goal goal) {
    if (goal == Goal::home) {
        return planner.firstStep(drawn.grid, drawn.robot, TheCell(drawn.home), AnyGoalAlike());
    }
    return planner.firstStep(drawn.grid, drawn.robot, UncleanedFloor(), MostShutInFirst());
}

const PlanCase planCases[] = {
    // A run's first plan: the start and the four cells read around it.
    {"OpenFloorAtTheStartFacingUp", {" . ", ".^.", " . "}, Goal::clean, Direction::up},
    {"OpenFloorAtTheStartFacingRight", {" . ", ".>.", " . "}, Goal::clean, Direction::right},
    {"OpenFloorAtTheStartFacingDown", {" . ", ".v.", " . "}, Goal::clean, Direction::down},
    {"OpenFloorAtTheStartFacingLeft", {" . ", ".<.", " . "}, Goal::clean, Direction::left},
    // Equally near and equally shut in: right before left, left before back.
    {"RightBeforeLeftAndBack", {"###", ".^.", " . "}, Goal::clean, Direction::right},
    {"LeftBeforeBack", {"###", ".^#", " . "}, Goal::clean, Direction::left},
    {"BackWhenNothingElse", {"###", "#^#", "#.#"}, Goal::clean, Direction::down},
    // Of cells equally near, the most shut in: the one left of the robot
    // has walls around it, the one ahead has floor beyond.
    {"MostShutInWinsOverAhead", {"?.?", "#.#", ".^o", "###"}, Goal::clean, Direction::left},
    // Nearer goals first, whatever their cost.
    {"NearestFirst", {"#####", "#o^.#", "#.###", "#.###"}, Goal::clean, Direction::right},
    // Ways equally short to a goal diagonally ahead: the one straight on.
    {"StraightOnAmongEqualWays", {"#.o#", "#o^#", "####"}, Goal::clean, Direction::up},
    {"AroundAWall", {"#######", "#.###^#", "#ooooo#", "#######"}, Goal::clean, Direction::down},
    {"NothingReachableBehindWalls", {"#####", "#o^#.", "#####"}, Goal::clean, std::nullopt},
    {"TheRobotsOwnCellIsNoGoal", {"###", "#^#", "###"}, Goal::clean, std::nullopt},
    {"NoWayThroughUnknownCells", {"#####", "#^?.#", "#####"}, Goal::clean, std::nullopt},
    {"HomeTheShortestWay",
     {"#######", "#Hooo.#", "#o##o.#", "#oooo^#", "#######"},
     Goal::home,
     Direction::up},
    {"HomeAlreadyThereIsNoMove", {"###", "#^#", "###"}, Goal::home, std::nullopt},
};

class GridPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(GridPlan, TakesTheFirstMoveOfTheWayTheRulesPick) {
    Drawn drawn = draw(GetParam().rows);
    if (GetParam().name == std::string("HomeAlreadyThereIsNoMove")) {
        drawn.home = drawn.robot.cell;
    }
    GridPlanner planner;
    EXPECT_EQ(planOn(planner, drawn, GetParam().goal), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(SmallGrids, GridPlan, ::testing::ValuesIn(planCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One planner asked over and over, on a grid that grows between searches,
// answers every time as a planner that never searched before.
TEST(GridPlanner, SearchesAgainAsAFreshPlannerWould) {
    Drawn drawn =
        draw({"#########", "#ooooooo#", "#o#####o#", "#o#...#o#", "#ooo^ooo#", "#########"});
    GridPlanner reused;
    for (int round = 0; round < 6; ++round) {
        for (const Goal goal : {Goal::clean, Goal::home}) {
            GridPlanner fresh;
            EXPECT_EQ(planOn(reused, drawn, goal), planOn(fresh, drawn, goal))
                << "round " << round << ", goal " << static_cast<int>(goal);
        }
        // The robot turns, and the map grows far off, which moves every slot.
        drawn.robot.facing = static_cast<Direction>((round + 1) % 4);
        drawn.grid.set({-30 * round, 40 * round}, OwnMap::Cell::wall);
        drawn.home = {1 + round % 6, 1};
    }
}

// The strategy's walk on a room drawn as text ('#' wall, '.' floor, the
// robot as ^ > v <), with no simulator: the four sides read onto its map, a
// plan, one move, until nothing is left to clean. The moves it made, and
// one more for the last cell, which is cleaned by moving off it: the
// iterations until the floor is clean.
// With `order`, the map strategy's order: pockets first, then the most shut
// in, then farther from the start. With `known`, the robot starts knowing every
// wall and floor cell, as from a map kept from an earlier run.
enum class Order { shutIn, coverage };

std::size_t iterationsToClean(const std::vector<std::string>& room, Order order = Order::shutIn,
                              bool known = false) {
    const Drawn truth = draw(room);
    MapGrid grid = known ? draw(room).grid : MapGrid();
    GridPlanner planner;
    Pose robot = truth.robot;
    const GridPoint start = robot.cell;
    CoverageOrder coverage(start);
    const MostShutInFirst shutIn;
    grid.set(start, OwnMap::Cell::floor);
    for (std::size_t moves = 0;; ++moves) {
        for (int side = 0; side < 4; ++side) {
            const GridPoint next = stepFrom(robot.cell, static_cast<Direction>(side));
            if (!truth.grid.isPassable(next)) {
                grid.set(next, OwnMap::Cell::wall);
            } else if (grid.at(next) != OwnMap::Cell::cleaned) {
                grid.set(next, OwnMap::Cell::floor);
            }
        }
        coverage.standOn(robot.cell);
        const auto way = order == Order::coverage
                             ? planner.firstStep(grid, robot, UncleanedFloor(), coverage)
                             : planner.firstStep(grid, robot, UncleanedFloor(), shutIn);
        if (!way) {
            return moves + 1;
        }
        grid.set(robot.cell, OwnMap::Cell::cleaned);
        robot = {stepFrom(robot.cell, *way), *way};
    }
}

struct RouteCase {
    friend void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::vector<std::string> room;
    std::size_t iterations;
};

const RouteCase routeCases[] = {
    // Trees: the best route, 2 (n - 1) - e + 1, e the farthest cell's steps
    // from the start.
    {"CorridorFromItsEnd", {"#######", "#>....#", "#######"}, 5},
    {"CorridorFromItsMiddle", {"#######", "#..^..#", "#######"}, 7},
    {"TreeWithTwoDeadEnds", {"#######", "#.#.#.#", "#.....#", "###^###", "#######"}, 13},
    // A comb of teeth one cell wide off a hall, a tree too: the best route
    // takes 17, the strategy cannot tell which tooth to leave for last.
    {"Comb", {"#######", "#..^..#", "#.#.#.#", "#.#.#.#", "#######"}, 19},
    // A pocket behind the start: the best route ends in it (10); the
    // strategy, which cannot see that it is a pocket, takes one more.
    {"PocketBehindTheStart", {"######", "#....#", "#.^..#", "##.###", "######"}, 11},
    // Open floor: one cell an iteration.
    {"OpenFloorThreeByFour", {"######", "#....#", "#....#", "#^...#", "######"}, 12},
};

class StrategyWalk : public ::testing::TestWithParam<RouteCase> {};

TEST_P(StrategyWalk, CleansInTheIterationsOfItsRoute) {
    EXPECT_EQ(iterationsToClean(GetParam().room), GetParam().iterations);
}

INSTANTIATE_TEST_SUITE_P(SmallRooms, StrategyWalk, ::testing::ValuesIn(routeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The strategy's own order on the same rooms and more, exploring and from a
// map it knows whole. A known tree is walked the best way: every side branch
// before the one that holds the farthest cell.
struct OrderCase {
    friend void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::vector<std::string> room;
    std::size_t exploring;
    std::size_t known;
};

const OrderCase orderCases[] = {
    {"CorridorFromItsMiddle", {"#######", "#..^..#", "#######"}, 7, 7},
    // Best: 13. The short branch left goes first, the long one last.
    {"TreeWithTwoDeadEnds", {"#######", "#.#.#.#", "#.....#", "###^###", "#######"}, 13, 13},
    // Best: 17, from the map; exploring, it cannot know which tooth is last.
    {"Comb", {"#######", "#..^..#", "#.#.#.#", "#.#.#.#", "#######"}, 19, 17},
    // A long branch one way, a short one the other: the best is 2 * 6 - 4
    // + 1 = 9, the short branch first.
    {"LongAndShortBranch", {"#########", "#..^....#", "#########"}, 11, 9},
    // From the map, the pocket below is finished before the robot drives on
    // (best: 10); exploring, it cannot tell the pocket from the floor ahead.
    {"PocketBehindTheStart", {"######", "#....#", "#.^..#", "##.###", "######"}, 11, 10},
    {"OpenFloorThreeByFour", {"######", "#....#", "#....#", "#^...#", "######"}, 12, 12},
    // Open floor with a corner behind a pillar: no cell twice.
    {"CornerBehindAPillar",
     {"#######", "#.....#", "#.#...#", "#.....#", "#^....#", "#######"},
     19,
     19},
};

class CoverageWalk : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CoverageWalk, CleansInTheIterationsOfItsRoute) {
    EXPECT_EQ(iterationsToClean(GetParam().room, Order::coverage, false), GetParam().exploring);
    EXPECT_EQ(iterationsToClean(GetParam().room, Order::coverage, true), GetParam().known);
}

INSTANTIATE_TEST_SUITE_P(SmallRooms, CoverageWalk, ::testing::ValuesIn(orderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The region a goal opens onto: what a pocket is and where it stops being
// one. 'R' marks the robot's cell (the barrier), 'G' the goal.
struct PocketCase {
    friend void PrintTo(const PocketCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::vector<std::string> rows;
    std::size_t largest;
    std::optional<std::size_t> region;
};

const PocketCase pocketCases[] = {
    {"DeadEndOfThree", {"######", "#oRGG.#", "######"}, 10, 3},
    {"ShutByCleanedCells", {"#####", "#RGo#", "#o.o#", "#ooo#", "#####"}, 10, 2},
    {"OpenWhereItMeetsUnknown", {"######", "#oRGG. ", "######"}, 10, std::nullopt},
    {"LargerThanTheBound", {"######", "#oRGG.#", "######"}, 2, std::nullopt},
    {"AtTheBound", {"######", "#oRGG.#", "######"}, 3, 3},
    {"AroundTheRobotNotThroughIt", {"#####", "#.RG#", "#...#", "#####"}, 10, 5},
    {"TheRobotCutsItOff", {"#######", "#..RGG#", "#######"}, 10, 2},
    {"GoalCleanedIsNoRegion", {"####", "#RG#", "####"}, 10, 1},
};

Drawn drawPocket(const PocketCase& c, GridPoint& robot, GridPoint& goal) {
    std::vector<std::string> rows = c.rows;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const GridPoint point{static_cast<int>(x), static_cast<int>(y)};
            char& glyph = rows[y][x];
            robot = glyph == 'R' ? point : robot;
            goal = glyph == 'G' && goal.x < 0 ? point : goal;
            glyph = glyph == 'R' || glyph == 'G' ? '.' : glyph;
        }
    }
    return draw(rows);
}

class Pocket : public ::testing::TestWithParam<PocketCase> {};

TEST_P(Pocket, MeasuresTheClosedRegionBehindTheGoal) {
    GridPoint robot{-1, -1};
    GridPoint goal{-1, -1};
    const Drawn drawn = drawPocket(GetParam(), robot, goal);
    PocketMeter meter(GetParam().largest);
    EXPECT_EQ(meter.closedRegion(drawn.grid, goal, robot), GetParam().region);
    PocketsFirst cost(GetParam().largest);
    cost.standOn(robot);
    const auto expected = GetParam().region.value_or(GetParam().largest + 1);
    EXPECT_EQ(cost.costOf(drawn.grid, goal), static_cast<int>(expected));
}

INSTANTIATE_TEST_SUITE_P(SmallGrids, Pocket, ::testing::ValuesIn(pocketCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One meter measures again and again as a fresh one would, on a grid that
// grows between searches.
TEST(PocketMeter, MeasuresAgainAsAFreshMeterWould) {
    Drawn drawn = draw({"#######", "#.o.o.#", "#.#.#.#", "#######"});
    PocketMeter reused(10);
    for (int round = 0; round < 4; ++round) {
        for (const GridPoint goal : {GridPoint{1, 1}, GridPoint{3, 2}, GridPoint{5, 1}}) {
            PocketMeter fresh(10);
            EXPECT_EQ(reused.closedRegion(drawn.grid, goal, {0, 0}),
                      fresh.closedRegion(drawn.grid, goal, {0, 0}));
        }
        drawn.grid.set({-40 * round, 30 * round}, OwnMap::Cell::wall);
    }
}

TEST(FartherFromTheStartFirst, CostsLessTheMoreRowsAndColumnsFromTheStart) {
    const MapGrid grid;
    const FartherFromTheStartFirst farther({2, -3});
    EXPECT_EQ(farther.costOf(grid, {2, -3}), 0);
    EXPECT_EQ(farther.costOf(grid, {5, 1}), -7);
    EXPECT_EQ(farther.costOf(grid, {-1, -6}), -6);
}

// On a battery that runs down the map strategy turns the outward rule off:
// cells alike in all else then cost the same however far from the start.
TEST(CoverageOrder, TellsCellsApartByTheirWayFromTheStartOnlyWhenOutwardComesFirst) {
    MapGrid grid;
    for (int x = -4; x <= 4; ++x) {
        grid.set({x, 0}, OwnMap::Cell::floor);
    }
    CoverageOrder order({0, 0});
    EXPECT_LT(order.costOf(grid, {3, 0}), order.costOf(grid, {1, 0}));
    order.outwardFirst(false);
    EXPECT_EQ(order.costOf(grid, {3, 0}), order.costOf(grid, {1, 0}));
}

} // namespace
