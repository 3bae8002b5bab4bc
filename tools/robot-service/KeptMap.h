// SPDX-License-Identifier: MIT
#pragma once

#include "KnownRooms.h"
#include "OwnMap.h"
#include "StateFolder.h"

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

// One robot's own map and rooms, kept in its state folder (file "map", in
// the format of OwnMapFile) from one run of a program to the next. A file it
// cannot take is refused with one line on `notices` naming it and why, moved
// aside and the robot maps afresh; a folder it cannot write to is told once
// there and nothing more is kept. Thread-safe; keep() blocks for a write
// and its flush to the disk.
class KeptMap {
public:
    static constexpr const char* fileName = "map";
    static constexpr std::size_t maxFileBytes = 16U << 20U;

    // Reads the map kept in `folder`, if any. `notices` must outlive it.
    KeptMap(std::shared_ptr<StateFolder> folder, std::ostream& notices);
    virtual ~KeptMap() = default;
    KeptMap(const KeptMap&) = delete;
    KeptMap& operator=(const KeptMap&) = delete;
    KeptMap(KeptMap&&) = delete;
    KeptMap& operator=(KeptMap&&) = delete;

    // The map kept, to start from; nothing when none was (or it was bad).
    std::optional<OwnMap> map() const;
    KnownRooms rooms() const;
    // Keeps `map`, the robot's own map now, and the rooms found in it, their
    // ids and names carried over.
    void keep(const OwnMap& map);
    // Keeps `map` with `rooms`, the rooms a host has found in it and named.
    void keep(const OwnMap& map, const KnownRooms& rooms);

private:
    void tell(const std::string& line);
    void write();

    const std::shared_ptr<StateFolder> folder;
    std::ostream& notices;
    mutable std::mutex mutex;
    std::optional<OwnMap> kept;
    KnownRooms known;
    bool writable = true;
};
