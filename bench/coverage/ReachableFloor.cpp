// SPDX-License-Identifier: MIT
#include "ReachableFloor.h"

#include <array>
#include <queue>

ReachableFloor::ReachableFloor(int width, int height, const Blocked& blocked, Room::Position start)
    : width(width), height(height),
      reached(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), false) {
    constexpr std::array<Room::Position, 4> steps{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
    std::queue<Room::Position> next;
    next.push(start);
    reached[indexOf(start.x, start.y)] = true;
    while (!next.empty()) {
        const Room::Position cell = next.front();
        next.pop();
        ++reachedCount;
        for (const Room::Position& step : steps) {
            const int x = cell.x + step.x;
            const int y = cell.y + step.y;
            if (x >= 0 && y >= 0 && x < width && y < height && !contains(x, y) && !blocked(x, y)) {
                reached[indexOf(x, y)] = true;
                next.push({x, y});
            }
        }
    }
}

ReachableFloor::ReachableFloor(const Room& room)
    : ReachableFloor(
          room.width(), room.height(), [&room](int x, int y) { return room.isBlocked(x, y); },
          room.robot()) {}

std::size_t ReachableFloor::indexOf(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

bool ReachableFloor::contains(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && reached[indexOf(x, y)];
}

std::size_t ReachableFloor::cleanedIn(const RoomPicture& picture) const {
    std::size_t cleaned = 0;
    for (int y = 0; y < picture.height && y < height; ++y) {
        const std::string& row = picture.rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < picture.width && x < width; ++x) {
            if (row[static_cast<std::size_t>(x)] == RoomPicture::cleaned && contains(x, y)) {
                ++cleaned;
            }
        }
    }
    return cleaned;
}
