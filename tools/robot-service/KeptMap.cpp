// SPDX-License-Identifier: MIT
#include "KeptMap.h"

#include "OwnMapFile.h"
#include "RoomFinder.h"

#include <utility>

KeptMap::KeptMap(std::shared_ptr<StateFolder> folder, std::ostream& notices)
    : folder(std::move(folder)), notices(notices) {
    try {
        const std::optional<std::string> text = this->folder->read(fileName, maxFileBytes);
        if (text) {
            OwnMapFile::Kept read = OwnMapFile::parse(*text);
            kept = std::move(read.map);
            known = std::move(read.rooms);
        }
    } catch (const OwnMapFile::Refused& refused) {
        tell(this->folder->refuse(fileName, refused.what(), "mapping afresh"));
    } catch (const StateFolder::Unusable& unusable) {
        tell(std::string(unusable.what()) + "; mapping afresh");
    }
}

std::optional<OwnMap> KeptMap::map() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return kept;
}

KnownRooms KeptMap::rooms() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return known;
}

void KeptMap::keep(const OwnMap& map) {
    const std::lock_guard<std::mutex> lock(mutex);
    known = RoomFinder::update(map, known);
    kept = map;
    write();
}

void KeptMap::keep(const OwnMap& map, const KnownRooms& rooms) {
    const std::lock_guard<std::mutex> lock(mutex);
    known = rooms;
    kept = map;
    write();
}

// Under the mutex.
void KeptMap::write() {
    if (!writable) {
        return;
    }
    try {
        folder->write(fileName, OwnMapFile::format(*kept, known));
    } catch (const StateFolder::Unusable& unusable) {
        writable = false;
        tell(std::string(unusable.what()) + "; the robot's map is no longer kept");
    }
}

void KeptMap::tell(const std::string& line) {
    notices << line << '\n' << std::flush;
}
