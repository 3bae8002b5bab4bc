#pragma once

#include <array>
#include <cstdint>

// One entry per side of the robot, clockwise from the front. Zero means the
// side is clear; any other value, of either sign, means an obstacle.
using ObstacleReading = std::array<std::int32_t, 4>;

namespace ObstacleSide {
inline constexpr std::size_t front = 0;
inline constexpr std::size_t right = 1;
inline constexpr std::size_t back = 2;
inline constexpr std::size_t left = 3;
} // namespace ObstacleSide
