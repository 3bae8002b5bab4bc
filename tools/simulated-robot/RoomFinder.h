// SPDX-License-Identifier: MIT
#pragma once

#include "KnownRooms.h"
#include "OwnMap.h"

#include <vector>

// Finds the rooms of a robot's own map: open areas joined by doorways and
// narrow passages. A cell is narrow where its run of passable cells across
// one axis is at most two long (a doorway in a wall, a corridor, the gap
// beside a sofa). The areas left when narrow cells are taken away grow, all
// at once, over the cells between them; then an area too small to be a room
// joins its neighbour, and two areas that touch along more than a doorway's
// width or through two openings (a sofa across a room) are one room. A passable cell is floor or
// cleaned; unknown cells bound rooms as walls do. Cells are given with the map's start at 0,0. Pure
// functions, any thread; nothing throws but allocation.
class RoomFinder {
public:
    RoomFinder() = delete;

    // Every room, each a sorted list of cells, in the order of their first
    // cells; every passable cell is in exactly one.
    static std::vector<std::vector<KnownRooms::Cell>> rooms(const OwnMap& map);
    // The rooms of `map` with ids and names carried over from `before`: a
    // room keeps the id of the room it shares most cells with, when they
    // share at least half of the smaller one's; any other room gets a new
    // id and the default name "Room N".
    static KnownRooms update(const OwnMap& map, const KnownRooms& before);

    // Areas smaller than this are no rooms of their own.
    static constexpr int smallestRoom = 9;
};
