#pragma once

#include <array>
#include <cstdint>

/// One entry per side of the robot, clockwise from the front (index with
/// ObstacleSide). Zero means the side is clear; any other value, of either
/// sign, means an obstacle.
using ObstacleReading = std::array<std::int32_t, 4>;

/// The index of each side in an ObstacleReading.
namespace ObstacleSide {
/// The side ahead.
inline constexpr std::size_t front = 0;
/// The right-hand side.
inline constexpr std::size_t right = 1;
/// The side behind.
inline constexpr std::size_t back = 2;
/// The left-hand side.
inline constexpr std::size_t left = 3;
} // namespace ObstacleSide
