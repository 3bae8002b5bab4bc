// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <random>
#include <string>

// Rooms for the coverage benchmark, generated from a seed: the same seed and
// number give the same room on every run and machine. Each room is a map in
// the programs' format (MapParser), at most 60 x 60 cells with its walls, of
// one of several shapes in turn: an open room with furniture, an L-shaped
// room, a grid of rooms joined by doorways, two rooms joined by a corridor
// one cell wide, a room around a large island, a perfect maze, a comb of
// narrow rooms off a hall, a checker of furniture, and diagonal staircase
// walls (KnottyRooms.h). Every free cell of a room
// is reachable from the start: the generator turns any pocket it leaves cut
// off into furniture. Not thread-safe; one generator a thread.
class RoomGenerator {
public:
    static constexpr int maxSide = 60;

    struct Generated {
        std::string name; // its number, shape and size, for the figures
        std::string
            shape;       // open, L-shaped, rooms, corridor, island, maze, comb, checker, staircase
        std::string map; // the text of a map file
    };

    explicit RoomGenerator(std::uint64_t seed) : seed(seed) {}

    // The room numbered `number`, independent of the rooms before it.
    Generated room(int number) const;

private:
    std::uint64_t seed;
};
