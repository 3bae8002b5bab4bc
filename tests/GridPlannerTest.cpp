// SPDX-License-Identifier: MIT
// The map strategy's planner on small grids drawn as text, with no robot and
// no simulator: which way it goes first for each goal and cost, and that one
// planner searches many times as a fresh one would.

#include "GridPlanner.h"

#include "MapGrid.h"
#include "PlanRules.h"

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
using rvc_core::detail::Direction;
using rvc_core::detail::GridPlanner;
using rvc_core::detail::GridPoint;
using rvc_core::detail::MapGrid;
using rvc_core::detail::MostShutInFirst;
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
                << "round " << round << (goal == Goal::home ? ", home" : ", clean");
        }
        // The robot turns, and the map grows far off, which moves every slot.
        drawn.robot.facing = static_cast<Direction>((round + 1) % 4);
        drawn.grid.set({-30 * round, 40 * round}, OwnMap::Cell::wall);
        drawn.home = {1 + round % 6, 1};
    }
}

} // namespace
