// SPDX-License-Identifier: MIT
#include "KeptMap.h"

#include "OwnMapFile.h"
#include "RoomFinder.h"

#include <utility>

namespace {

const char* const mappingAfresh = "mapping afresh";

} // namespace

KeptMap::KeptMap(std::shared_ptr<StateFolder> folder, std::ostream& notices)
    : file(std::move(folder), fileName, maxFileBytes, notices) {
    const std::optional<std::string> text = file.read(mappingAfresh);
    if (!text) {
        return;
    }
    try {
        OwnMapFile::Kept read = OwnMapFile::parse(*text);
        kept = std::move(read.map);
        known = std::move(read.rooms);
    } catch (const OwnMapFile::Refused& refused) {
        file.refuse(refused.what(), mappingAfresh);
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
    file.write(OwnMapFile::format(*kept, known), "the robot's map is no longer kept");
}
