// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The rooms a robot has found in its own map, with the ids and names people
// know them by. Cells are in the map's own frame with the start cell (the
// dock) at 0,0, so that they mean the same cells however far the map has
// grown. A plain value; not thread-safe; nothing throws but allocation.
struct KnownRooms {
    struct Cell {
        int x = 0;
        int y = 0;
        bool operator<(const Cell& other) const { return y != other.y ? y < other.y : x < other.x; }
        bool operator==(const Cell& other) const { return x == other.x && y == other.y; }
    };
    struct Room {
        int id = 0;
        std::string name;
        std::vector<Cell> cells; // sorted, none twice
    };

    std::vector<Room> rooms; // by id
    int nextId = 1;          // the first id never given: an id is never reused

    // The room of that id; nullptr when there is none.
    const Room* find(int id) const;
    // Renames a room; false (nothing changed) for an unknown id or a name
    // that is empty, longer than maxNameBytes or holds control characters.
    bool rename(int id, const std::string& name);
    static constexpr std::size_t maxNameBytes = 60;
    // A name rename() takes.
    static bool isGoodName(const std::string& name);
};
