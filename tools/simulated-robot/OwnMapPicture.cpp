// SPDX-License-Identifier: MIT
#include "OwnMapPicture.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    turned.robotX = picture.height - 1 - picture.robotY;
    turned.robotY = picture.robotX;
    turned.dockX = picture.height - 1 - picture.dockY;
    turned.dockY = picture.dockX;
    turned.heading = turnedRight(picture.heading);
    return turned;
}

using Spot = KnownRooms::Cell; // a cell of the picture: column, row

// Where a cell of the map lies on its picture turned `turns` quarters
// clockwise, as quarterTurned() turns it.
Spot turnedSpot(Spot spot, int height, int width, int turns) {
    for (int turn = 0; turn < turns; ++turn) {
        spot = {height - 1 - spot.y, spot.x};
        std::swap(height, width);
    }
    return spot;
}

// The spot nearest the mean of them.
Spot middleOf(const std::vector<Spot>& spots) {
    long sumX = 0;
    long sumY = 0;
    for (const Spot& spot : spots) {
        sumX += spot.x;
        sumY += spot.y;
    }
    const auto count = static_cast<long>(spots.size());
    const auto distance = [&](const Spot& spot) {
        return std::labs(spot.x * count - sumX) + std::labs(spot.y * count - sumY);
    };
    return *std::min_element(spots.begin(), spots.end(), [&](const Spot& a, const Spot& b) {
        return distance(a) < distance(b);
    });
}

// The room's id from its middle rightwards, as much of it as the room's
// own spots hold.
std::optional<RoomPicture::Label> labelOf(const OwnMap& map, const KnownRooms::Room& room,
                                          int turns) {
    std::vector<Spot> spots;
    for (const KnownRooms::Cell& cell : room.cells) {
        const Spot spot{cell.x + map.start.x, cell.y + map.start.y};
        if (spot.x >= 0 && spot.y >= 0 && spot.x < map.width && spot.y < map.height) {
            spots.push_back(turnedSpot(spot, map.height, map.width, turns));
        }
    }
    if (spots.empty()) {
        return std::nullopt;
    }
    std::sort(spots.begin(), spots.end());
    // Not on the dock, where the robot mostly stands and hides it.
    const Spot dock = turnedSpot({map.start.x, map.start.y}, map.height, map.width, turns);
    std::vector<Spot> free;
    std::copy_if(spots.begin(), spots.end(), std::back_inserter(free),
                 [&](const Spot& spot) { return !(spot == dock); });
    const Spot middle = middleOf(free.empty() ? spots : free);
    std::string text = std::to_string(room.id);
    for (std::size_t digit = 1; digit < text.size(); ++digit) {
        const Spot next{middle.x + static_cast<int>(digit), middle.y};
        if (!std::binary_search(spots.begin(), spots.end(), next)) {
            text.resize(digit);
        }
    }
    return RoomPicture::Label{middle.x, middle.y, text};
}

RoomPicture unturned(const OwnMap& map) {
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
    return picture;
}

RoomPicture turnedFrom(RoomPicture picture, Heading startHeading) {
    for (int turns = 0; turns < static_cast<int>(startHeading); ++turns) {
        picture = quarterTurned(picture);
    }
    return picture;
}

} // namespace

RoomPicture OwnMapPicture::of(const OwnMap& map, Heading startHeading) {
    return turnedFrom(unturned(map), startHeading);
}

RoomPicture OwnMapPicture::of(const OwnMap& map, const KnownRooms& rooms, Heading startHeading) {
    RoomPicture picture = turnedFrom(unturned(map), startHeading);
    for (const KnownRooms::Room& room : rooms.rooms) {
        if (auto label = labelOf(map, room, static_cast<int>(startHeading))) {
            picture.labels.push_back(std::move(*label));
        }
    }
    return picture;
}

std::string OwnMapPicture::legend() {
    return "# wall  . floor  o cleaned  ? unknown  D dock  ^>v< robot  1 room";
}
