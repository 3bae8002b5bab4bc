// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Reads the payloads of the room commands: the JSON list of room ids that
// Home Assistant sends to clean them (["1","3"], in the order given; bare
// numbers are taken too), and the JSON object of new names ({"1":"Kitchen"}).
// A payload is taken whole or not at all: anything malformed, oversized, an
// id that is no room id (a whole number from 1 up), an id given twice or a
// name the robot would not take leaves `problem` set to a few words for a
// person, which never echo more than a short part of the payload. Whether the
// ids are rooms the robot knows is the robot's to say. Pure functions:
// thread-safe, nothing throws but allocation.
class RoomCommandReader {
public:
    static constexpr std::size_t maxPayload = 4096;

    struct Rooms {
        std::optional<std::vector<int>> ids; // empty: the whole floor
        std::string problem;
    };
    struct Names {
        std::optional<std::vector<std::pair<int, std::string>>> names; // never empty
        std::string problem;
    };

    static Rooms readRooms(const std::string& payload);
    static Names readNames(const std::string& payload);
};
