// SPDX-License-Identifier: MIT
#pragma once

#include "KnownRooms.h"
#include "OwnMap.h"

#include <stdexcept>
#include <string>

// The file a program keeps a robot's own map and rooms in, between runs:
// plain text, its first line the format's name and version ("rvc-own-map
// 1"), laid out in tools/rvc-demo/README.md. What it keeps of the map is what
// a later run may rely on: walls, floor (cleaned or not) and unknown cells,
// and the start cell (the dock); of each room its id, its name and its first
// cell, the rooms themselves being found again in the map. Pure functions,
// any thread.
class OwnMapFile {
public:
    static constexpr int version = 1;
    static constexpr int maxSide = 2000;

    // A file this program cannot take: foreign, of a newer version, damaged
    // or cut short. what() says why in a few words ("line 4: a row of 12
    // cells, not 40").
    class Refused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    struct Kept {
        OwnMap map; // robot at the start, facing up, cleaning
        KnownRooms rooms;
    };

    static std::string format(const OwnMap& map, const KnownRooms& rooms);
    // Throws Refused.
    static Kept parse(const std::string& text);
};
