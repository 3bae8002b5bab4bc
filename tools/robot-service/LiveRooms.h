// SPDX-License-Identifier: MIT
#pragma once

#include "KnownRooms.h"
#include "OwnMap.h"
#include "RobotStatus.h"

#include <mutex>
#include <string>
#include <vector>

namespace rvc_core::detail {

// The rooms of a robot's own map as the map grows, each keeping its id and
// name (see RoomFinder::update). The rooms are found again only when which
// cells are passable changed, not when a cell is cleaned, so that a status
// asked for every iteration costs a count of cells. Thread-safe; nothing
// throws but allocation.
class LiveRooms {
public:
    explicit LiveRooms(KnownRooms seed = {});
    virtual ~LiveRooms() = default;
    LiveRooms(const LiveRooms&) = delete;
    LiveRooms& operator=(const LiveRooms&) = delete;
    LiveRooms(LiveRooms&&) = delete;
    LiveRooms& operator=(LiveRooms&&) = delete;

    // The rooms of `map`.
    KnownRooms of(const OwnMap& map);
    // The rooms as last found.
    KnownRooms known() const;
    // From now on, the rooms are those of `earlier` (kept from an earlier run)
    // and found again from them.
    void reset(KnownRooms earlier);
    // KnownRooms::rename on the rooms as last found.
    bool rename(int id, const std::string& name);

    // Each room of `rooms` with the share of its cells `map` has cleaned,
    // chosen when its id is in `chosen`.
    static std::vector<RobotStatus::Room> shares(const KnownRooms& rooms, const OwnMap& map,
                                                 const std::vector<int>& chosen);
    // The share of the room's cells `map` has cleaned, in percent, rounded down.
    static int cleanedPercent(const KnownRooms::Room& room, const OwnMap& map);

private:
    mutable std::mutex mutex;
    KnownRooms rooms;
    // What the rooms were last found on: the map's size, start and which
    // cells are passable.
    std::vector<bool> passable;
    int width = 0;
    int height = 0;
    OwnMap::Position start;
};

} // namespace rvc_core::detail
