// SPDX-License-Identifier: MIT
#include "OwnMapPicture.h"

#include <cstddef>
#include <utility>

namespace {

char glyphOf(OwnMap::Cell cell) {
    switch (cell) {
    case OwnMap::Cell::wall:
        return RoomPicture::wall;
    case OwnMap::Cell::floor:
        return RoomPicture::floor;
    case OwnMap::Cell::cleaned:
        return RoomPicture::cleaned;
    case OwnMap::Cell::unknown:
        break;
    }
    return RoomPicture::unknown;
}

// A quarter turn clockwise: the top row becomes the right-hand column.
RoomPicture quarterTurned(const RoomPicture& picture) {
    RoomPicture turned = picture;
    turned.width = picture.height;
    turned.height = picture.width;
    turned.rows.assign(static_cast<std::size_t>(turned.height),
                       std::string(static_cast<std::size_t>(turned.width), RoomPicture::unknown));
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            turned.rows[static_cast<std::size_t>(x)]
                       [static_cast<std::size_t>(picture.height - 1 - y)] =
                picture.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        }
    }
    if (!picture.roomOf.empty()) {
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                turned.roomOf[RoomPicture::cellIndex(picture.height - 1 - y, x, turned.width)] =
                    picture.roomAt(x, y);
            }
        }
    }
    turned.robotX = picture.height - 1 - picture.robotY;
    turned.robotY = picture.robotX;
    turned.dockX = picture.height - 1 - picture.dockY;
    turned.dockY = picture.dockX;
    turned.heading = turnedRight(picture.heading);
    return turned;
}

// Each room's cells, from the dock's frame into the map's rectangle; a
// room none of whose cells lies in it is left out.
void markRooms(RoomPicture& picture, const OwnMap& map, const KnownRooms& rooms) {
    picture.roomOf.assign(RoomPicture::cellIndex(0, map.height, map.width), 0);
    for (const KnownRooms::Room& room : rooms.rooms) {
        bool drawn = false;
        for (const KnownRooms::Cell& cell : room.cells) {
            const int x = cell.x + map.start.x;
            const int y = cell.y + map.start.y;
            if (x >= 0 && y >= 0 && x < map.width && y < map.height) {
                picture.roomOf[RoomPicture::cellIndex(x, y, map.width)] = room.id;
                drawn = true;
            }
        }
        if (drawn) {
            picture.rooms.push_back({room.id, room.name});
        }
    }
}

} // namespace

RoomPicture OwnMapPicture::of(const OwnMap& map, Heading startHeading, const KnownRooms& rooms) {
    RoomPicture picture;
    picture.width = map.width;
    picture.height = map.height;
    for (int y = 0; y < map.height; ++y) {
        std::string row;
        for (int x = 0; x < map.width; ++x) {
            row += glyphOf(map.at(x, y));
        }
        picture.rows.push_back(std::move(row));
    }
    picture.robotX = map.robot.x;
    picture.robotY = map.robot.y;
    picture.heading = static_cast<Heading>(static_cast<int>(map.heading));
    picture.hasDock = true;
    picture.dockX = map.start.x;
    picture.dockY = map.start.y;
    if (!rooms.rooms.empty()) {
        markRooms(picture, map, rooms);
    }
    for (int turns = 0; turns < static_cast<int>(startHeading); ++turns) {
        picture = quarterTurned(picture);
    }
    return picture;
}

std::string OwnMapPicture::legend() {
    return "# wall  . floor  o cleaned  ? unknown  D dock  ^>v< robot";
}
