// SPDX-License-Identifier: MIT
#pragma once

#include "OwnMap.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A cell in the map strategy's own frame: the start cell is (0, 0), y grows
// downward, and direction 0 (up) is the way the robot faced at the start.
struct GridPoint {
    int x = 0;
    int y = 0;
    bool operator==(const GridPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const GridPoint& other) const { return !(*this == other); }
};

// Directions clockwise from up, as numbers 0 to 3; an ObstacleReading's side
// index added to the heading gives the side's direction.
inline constexpr int directions = 4;

GridPoint stepFrom(GridPoint point, int direction);

// The cells the map strategy knows, in its own frame. Unbounded: it grows to
// hold every cell that is set; every cell never set is unknown. Not
// thread-safe.
class MapGrid final {
public:
    OwnMap::Cell at(GridPoint point) const;
    void set(GridPoint point, OwnMap::Cell cell);
    // Floor or cleaned: the robot may drive through it.
    bool isPassable(GridPoint point) const;

    // The direction of the first move of a shortest way over passable cells
    // from `from` to the nearest cell that `isGoal` accepts, `from` itself
    // excluded; nothing when none can be reached. Of the cells equally near
    // it takes the one with the fewest floor neighbours, and of the ways
    // equally short one that keeps on in `heading` where it can.
    std::optional<int> firstStepToward(GridPoint from, int heading,
                                       const std::function<bool(GridPoint)>& isGoal) const;

    // The smallest rectangle of the known cells, the robot and the start, as
    // OwnMap lays it out, with the robot and the start placed in it.
    OwnMap picture(GridPoint robot, GridPoint start) const;

private:
    std::size_t indexOf(GridPoint point) const;
    bool holds(GridPoint point) const;
    GridPoint pointAt(std::size_t index) const;
    void growToHold(GridPoint point);
    int enclosureOf(GridPoint point) const;
    std::pair<GridPoint, GridPoint> boundsWith(GridPoint robot, GridPoint start) const;
    std::vector<GridPoint> nextRing(const std::vector<GridPoint>& ring, GridPoint from, int heading,
                                    std::vector<int>& firstStep) const;

    // Grid columns and rows cover [left, left + width) x [top, top + height).
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<OwnMap::Cell> cells;
};
