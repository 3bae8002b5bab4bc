// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>

// Where the map strategy stands on its own map, and the way it faces. Plain
// values; constexpr throughout.
namespace rvc_core::detail {

// A cell of the map strategy's own frame: x grows to the right, y downward.
struct GridPoint {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const GridPoint& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const GridPoint& other) const { return !(*this == other); }
};

// A way on the grid, clockwise from up, in OwnMap::Direction's order: an
// ObstacleReading's side index, turned from the heading, gives that side's
// direction.
enum class Direction { up, right, down, left };

inline constexpr int directionCount = 4;

// `direction` after `quarters` quarter turns clockwise (any count, negative
// ones turning left).
constexpr Direction turned(Direction direction, int quarters) {
    const int turnedIndex =
        ((static_cast<int>(direction) + quarters) % directionCount + directionCount) %
        directionCount;
    return static_cast<Direction>(turnedIndex);
}

// The quarter turns clockwise, 0 to 3, that take `from` to `to`.
constexpr int quartersBetween(Direction from, Direction to) {
    return (static_cast<int>(to) - static_cast<int>(from) + directionCount) % directionCount;
}

// The neighbour of `point` one cell the way `direction` points.
constexpr GridPoint stepFrom(GridPoint point, Direction direction) {
    constexpr std::array<int, directionCount> columnStep = {0, 1, 0, -1};
    constexpr std::array<int, directionCount> rowStep = {-1, 0, 1, 0};
    const auto index = static_cast<std::size_t>(direction);
    return {point.x + columnStep[index], point.y + rowStep[index]};
}

// The robot on its map: its cell and the way it faces.
struct Pose {
    GridPoint cell;
    Direction facing = Direction::up;
};

} // namespace rvc_core::detail
