// SPDX-License-Identifier: MIT
#pragma once

#include "GridPose.h"
#include "MapGrid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rvc_core::detail {

// Which cells a plan may end at.
class AbstractGoal {
public:
    virtual ~AbstractGoal() = default;
    virtual bool accepts(const MapGrid& grid, GridPoint point) const = 0;
};

// How a plan ranks goals that are equally near: the lowest cost wins.
class AbstractGoalCost {
public:
    virtual ~AbstractGoalCost() = default;
    virtual int costOf(const MapGrid& grid, GridPoint point) const = 0;
};

// Finds the first move of a shortest way over passable cells to a goal,
// breadth-first, one ring of equal distance at a time. Of the goals in the
// nearest ring that holds any, the one of lowest cost; of ways equally short
// and goals of equal cost, the one found first, and neighbours are taken
// straight on first, then right, left and back, so that among equals the
// robot keeps on the way it faces. Its work follows the cells it searches,
// not the grid's size. Not thread-safe: one planner to a caller; nothing
// throws but allocation.
class GridPlanner {
public:
    // The direction of the first move from `from` toward the nearest goal,
    // `from` itself excluded; nothing when no goal can be reached.
    std::optional<Direction> firstStep(const MapGrid& grid, Pose from, const AbstractGoal& goal,
                                       const AbstractGoalCost& cost);
    // The moves of a shortest way from `from` to `to`, 0 when they are the
    // same cell; nothing when `to` cannot be reached.
    std::optional<int> distance(const MapGrid& grid, Pose from, GridPoint to);

private:
    // What a search knows of a cell: reached in the search numbered
    // `search`, by a way whose first move is `first`.
    struct Mark {
        std::uint32_t search = 0;
        Direction first = Direction::up;
    };

    void beginSearch(const MapGrid& grid);
    bool reach(std::size_t slot, Direction first);
    std::optional<Direction> bestIn(const MapGrid& grid, GridPoint from, const AbstractGoal& goal,
                                    const AbstractGoalCost& cost) const;
    void nextRing(const MapGrid& grid, Pose from);

    std::vector<Mark> marks; // a slot's mark, for the grid's slots
    std::uint32_t search = 0;
    std::vector<GridPoint> ring;
    std::vector<GridPoint> next;
};

} // namespace rvc_core::detail
