// SPDX-License-Identifier: MIT
#pragma once

#include "RoomGenerator.h"

#include <random>

// Rooms whose best route is far from one cell an iteration, each drawn from
// the numbers given: a perfect maze of corridors one cell wide (a tree, full
// of dead ends), a comb of narrow rooms off a hall, a checker of furniture,
// and walls that run as diagonal staircases across the room, with pockets at
// their ends. Pure functions of the numbers.
namespace room_generation {

RoomGenerator::Generated mazeRoom(std::mt19937_64& numbers);
RoomGenerator::Generated combRoom(std::mt19937_64& numbers);
RoomGenerator::Generated checkerRoom(std::mt19937_64& numbers);
RoomGenerator::Generated staircaseRoom(std::mt19937_64& numbers);

} // namespace room_generation
