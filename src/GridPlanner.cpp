// SPDX-License-Identifier: MIT
#include "GridPlanner.h"

#include <algorithm>
#include <array>
#include <utility>

namespace rvc_core::detail {

std::optional<Direction> GridPlanner::firstStep(const MapGrid& grid, Pose from,
                                                const AbstractGoal& goal,
                                                const AbstractGoalCost& cost) {
    if (!grid.slotOf(from.cell)) {
        return std::nullopt;
    }
    beginSearch(grid);
    reach(*grid.slotOf(from.cell), from.facing);
    ring.assign(1, from.cell);
    while (!ring.empty()) {
        if (const auto best = bestIn(grid, from.cell, goal, cost)) {
            return best;
        }
        nextRing(grid, from);
    }
    return std::nullopt;
}

std::optional<int> GridPlanner::distance(const MapGrid& grid, Pose from, GridPoint to) {
    if (!grid.slotOf(from.cell)) {
        return std::nullopt;
    }
    beginSearch(grid);
    reach(*grid.slotOf(from.cell), from.facing);
    ring.assign(1, from.cell);
    for (int moves = 0; !ring.empty(); ++moves) {
        if (std::find(ring.begin(), ring.end(), to) != ring.end()) {
            return moves;
        }
        nextRing(grid, from);
    }
    return std::nullopt;
}

// A new number for the search leaves every older mark unreached, so that no
// search clears the marks of the one before; only a grown grid, or the
// numbers running out, begins them afresh.
void GridPlanner::beginSearch(const MapGrid& grid) {
    if (marks.size() != grid.slotCount() || search == UINT32_MAX) {
        marks.assign(grid.slotCount(), Mark{});
        search = 0;
    }
    ++search;
}

// Marks the cell in `slot` reached by a way whose first move is `first`;
// false when it was reached already.
bool GridPlanner::reach(std::size_t slot, Direction first) {
    Mark& mark = marks[slot];
    if (mark.search == search) {
        return false;
    }
    mark = {search, first};
    return true;
}

std::optional<Direction> GridPlanner::bestIn(const MapGrid& grid, GridPoint from,
                                             const AbstractGoal& goal,
                                             const AbstractGoalCost& cost) const {
    std::optional<Direction> best;
    int bestCost = 0;
    for (const GridPoint point : ring) {
        if (point == from || !goal.accepts(grid, point)) {
            continue;
        }
        const int pointCost = cost.costOf(grid, point);
        if (!best || pointCost < bestCost) {
            bestCost = pointCost;
            best = marks[*grid.slotOf(point)].first;
        }
    }
    return best;
}

// The passable cells next to the ring that no way has reached yet, each
// marked with the first move of the way through its neighbour.
void GridPlanner::nextRing(const MapGrid& grid, Pose from) {
    static constexpr std::array<int, directionCount> turnOrder = {0, 1, 3, 2};
    next.clear();
    for (const GridPoint point : ring) {
        const Direction reachedBy = marks[*grid.slotOf(point)].first;
        for (const int turn : turnOrder) {
            const Direction direction = turned(from.facing, turn);
            const GridPoint neighbour = stepFrom(point, direction);
            const std::optional<std::size_t> slot = grid.slotOf(neighbour);
            if (slot && MapGrid::isPassable(grid.inSlot(*slot)) &&
                reach(*slot, point == from.cell ? direction : reachedBy)) {
                next.push_back(neighbour);
            }
        }
    }
    std::swap(ring, next);
}

} // namespace rvc_core::detail
