// SPDX-License-Identifier: MIT
// The map strategy's planner alone, on open floor of 30, 250 and 1000 cells
// square: the robot's walk as the strategy makes it (the four sides read
// around it, a plan, one move), from the middle until every cell is cleaned
// and it is back at its start, with only the planner's calls timed. A step's
// cost should follow the cells each search visits, not the map's size.
#include "GoalReport.h"
#include "GridPlanner.h"
#include "MapGrid.h"
#include "PlanRules.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

namespace {

using rvc_core::detail::Direction;
using rvc_core::detail::GridPoint;

// The robot on open floor `side` cells square with walls around it, its map
// and its planner.
class OpenFloorWalk {
public:
    explicit OpenFloorWalk(int side) : side(side) { robot.cell = {side / 2, side / 2}; }

    // One step: the sides read, a plan, the move. False once the robot is
    // home with nothing left to plan.
    bool step() {
        read();
        const auto begin = std::chrono::steady_clock::now();
        std::optional<Direction> way = plan();
        planning += std::chrono::steady_clock::now() - begin;
        ++plans;
        if (!way) {
            return false;
        }
        grid.set(robot.cell, OwnMap::Cell::cleaned);
        robot = {stepFrom(robot.cell, *way), *way};
        return true;
    }

    double nanosecondsAPlan() const {
        return std::chrono::duration<double, std::nano>(planning).count() /
               static_cast<double>(plans);
    }
    std::int64_t planCount() const { return plans; }

private:
    bool isFloor(GridPoint point) const {
        return point.x >= 0 && point.y >= 0 && point.x < side && point.y < side;
    }

    void read() {
        for (int way = 0; way < rvc_core::detail::directionCount; ++way) {
            const GridPoint next = stepFrom(robot.cell, static_cast<Direction>(way));
            if (!isFloor(next)) {
                grid.set(next, OwnMap::Cell::wall);
            } else if (grid.at(next) != OwnMap::Cell::cleaned) {
                grid.set(next, OwnMap::Cell::floor);
            }
        }
    }

    std::optional<Direction> plan() {
        if (!home) {
            order.standOn(robot.cell);
            const auto way =
                planner.firstStep(grid, robot, rvc_core::detail::UncleanedFloor(), order);
            if (way) {
                return way;
            }
            home = true;
        }
        return planner.firstStep(grid, robot, rvc_core::detail::TheCell(start),
                                 rvc_core::detail::AnyGoalAlike());
    }

    const int side;
    const GridPoint start{side / 2, side / 2};
    rvc_core::detail::Pose robot;
    rvc_core::detail::MapGrid grid;
    rvc_core::detail::GridPlanner planner;
    rvc_core::detail::CoverageOrder order{start};
    bool home = false;
    std::chrono::steady_clock::duration planning{};
    std::int64_t plans = 0;
};

void BM_PlannerOnOpenFloor(benchmark::State& state) {
    const auto side = static_cast<int>(state.range(0));
    double nanoseconds = 0;
    std::int64_t plans = 0;
    for (auto _ : state) {
        OpenFloorWalk walk(side);
        while (walk.step()) {
        }
        nanoseconds = walk.nanosecondsAPlan();
        plans = walk.planCount();
    }
    state.counters["ns/plan"] = nanoseconds;
    const std::string room = std::to_string(side) + " x " + std::to_string(side);
    const bool judged = side == 1000;
    GoalReport::instance().record({"map strategy's planner, a step on " + room + " open floor (" +
                                       std::to_string(plans) + " plans)",
                                   formatFixed(nanoseconds / 1000, 2) + " us",
                                   judged ? "<= 2 us" : "", !judged || nanoseconds <= 2000});
}
BENCHMARK(BM_PlannerOnOpenFloor)
    ->ArgName("side")
    ->Arg(30)
    ->Arg(250)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
