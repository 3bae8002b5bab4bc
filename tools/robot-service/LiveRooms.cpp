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

} // namespace rvc_core::detail
