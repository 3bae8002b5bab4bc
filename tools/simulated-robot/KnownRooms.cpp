// SPDX-License-Identifier: MIT
#include "KnownRooms.h"

#include <algorithm>

const KnownRooms::Room* KnownRooms::find(int id) const {
    const auto room =
        std::find_if(rooms.begin(), rooms.end(), [id](const Room& each) { return each.id == id; });
    return room == rooms.end() ? nullptr : &*room;
}

// A name is shown on pages and in MQTT state: control characters would
// break a line or a terminal, and an unbounded one a picture's label.
bool KnownRooms::isGoodName(const std::string& name) {
    const bool printable = std::none_of(name.begin(), name.end(), [](char each) {
        const auto byte = static_cast<unsigned char>(each);
        return byte < 0x20 || byte == 0x7f;
    });
    return !name.empty() && name.size() <= maxNameBytes && printable;
}

bool KnownRooms::rename(int id, const std::string& name) {
    if (!isGoodName(name)) {
        return false;
    }
    const auto room =
        std::find_if(rooms.begin(), rooms.end(), [id](const Room& each) { return each.id == id; });
    if (room == rooms.end()) {
        return false;
    }
    room->name = name;
    return true;
}
