// SPDX-License-Identifier: MIT
#include "LiveRooms.h"

#include "RoomFinder.h"

#include <algorithm>
#include <utility>

namespace rvc_core::detail {

namespace {

bool isPassable(OwnMap::Cell cell) {
    return cell == OwnMap::Cell::floor || cell == OwnMap::Cell::cleaned;
}

std::vector<bool> passableOf(const OwnMap& map) {
    std::vector<bool> cells(map.cells.size());
    std::transform(map.cells.begin(), map.cells.end(), cells.begin(), isPassable);
    return cells;
}

} // namespace

LiveRooms::LiveRooms(KnownRooms seed) : rooms(std::move(seed)) {}

KnownRooms LiveRooms::of(const OwnMap& map) {
    const std::lock_guard<std::mutex> lock(mutex);
    std::vector<bool> now = passableOf(map);
    const bool same = now == passable && map.width == width && map.height == height &&
                      map.start.x == start.x && map.start.y == start.y;
    if (!same) {
        rooms = RoomFinder::update(map, rooms);
        passable = std::move(now);
        width = map.width;
        height = map.height;
        start = map.start;
    }
    return rooms;
}

KnownRooms LiveRooms::known() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return rooms;
}

void LiveRooms::reset(KnownRooms earlier) {
    const std::lock_guard<std::mutex> lock(mutex);
    rooms = std::move(earlier);
    passable.clear();
    width = 0;
}

bool LiveRooms::rename(int id, const std::string& name) {
    const std::lock_guard<std::mutex> lock(mutex);
    return rooms.rename(id, name);
}

int LiveRooms::cleanedPercent(const KnownRooms::Room& room, const OwnMap& map) {
    if (room.cells.empty()) {
        return 0;
    }
    const auto cleaned = std::count_if(room.cells.begin(), room.cells.end(), [&](const auto& cell) {
        return map.at(map.start.x + cell.x, map.start.y + cell.y) == OwnMap::Cell::cleaned;
    });
    return static_cast<int>(cleaned * 100 / static_cast<long>(room.cells.size()));
}

std::vector<RobotStatus::Room> LiveRooms::shares(const KnownRooms& rooms, const OwnMap& map,
                                                 const std::vector<int>& chosen) {
    std::vector<RobotStatus::Room> shown;
    for (const KnownRooms::Room& room : rooms.rooms) {
        const bool isChosen = std::find(chosen.begin(), chosen.end(), room.id) != chosen.end();
        shown.push_back({room.id, room.name, cleanedPercent(room, map), isChosen});
    }
    return shown;
}

} // namespace rvc_core::detail
