// SPDX-License-Identifier: MIT
#pragma once

#include "Room.h"
#include "RoomPicture.h"

#include <cstddef>
#include <functional>
#include <vector>

// The free cells a robot can reach from its start, stepping to the four
// neighbours of a cell only (as the robot moves): the floor that counts for a
// room's coverage. Floor behind furniture or walls is left out.
class ReachableFloor {
public:
    using Blocked = std::function<bool(int x, int y)>;

    // `blocked` tells the cells of a `width` x `height` grid that are not free;
    // the start is taken as free.
    ReachableFloor(int width, int height, const Blocked& blocked, Room::Position start);
    explicit ReachableFloor(const Room& room);

    std::size_t count() const { return reachedCount; }
    bool contains(int x, int y) const;
    // The reachable cells that `picture` shows cleaned.
    std::size_t cleanedIn(const RoomPicture& picture) const;

private:
    std::size_t indexOf(int x, int y) const;

    int width;
    int height;
    std::vector<bool> reached;
    std::size_t reachedCount = 0;
};
