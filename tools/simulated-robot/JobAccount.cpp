// SPDX-License-Identifier: MIT
#include "JobAccount.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

bool chosenIn(const CleaningJob& job, int id) {
    return job.areas.empty() ||
           std::any_of(job.areas.begin(), job.areas.end(),
                       [id](const CleaningJob::Area& area) { return area.id == id; });
}

int percentOf(std::size_t part, std::size_t whole) {
    // Multiplies before dividing, as integer division would otherwise drop the fraction: 29 of 30
    // gives 2900 / 30 = 96, not 0. A whole of zero counts as 0 percent.
    return whole == 0 ? 0 : static_cast<int>(part * 100 / whole);
}

int cleanedPercent(const OwnMap& map, const KnownRooms::Room& room) {
    const auto cleaned = std::count_if(room.cells.begin(), room.cells.end(), [&](const auto& cell) {
        // Room cells are counted from the map's start, so the start is added to reach map
        // coordinates: with the start at (5, 3), room cell (-2, 1) is map cell (3, 4).
        return map.at(cell.x + map.start.x, cell.y + map.start.y) == OwnMap::Cell::cleaned;
    });
    return percentOf(static_cast<std::size_t>(cleaned), room.cells.size());
}

// "3 cells in Hall have no way in": why, in words that agree with the count.
std::string phrase(OwnMap::Missed::Why why, std::size_t count, const std::string& room) {
    const bool one = count == 1;
    const std::string head = std::to_string(count) + (one ? " cell " : " cells ");
    // Carries its own trailing space, so that leaving the room out still gives "3 cells were
    // blocked" with single spaces.
    const std::string where = room.empty() ? "" : "in " + room + " ";
    switch (why) {
    case OwnMap::Missed::Why::noWayIn:
        return head + where + (one ? "has" : "have") + " no way in";
    case OwnMap::Missed::Why::blocked:
        return head + where + (one ? "was" : "were") + " blocked";
    case OwnMap::Missed::Why::notChosen:
        break;
    }
    return head + "outside the chosen rooms " + (one ? "was" : "were") + " left";
}

// The index of the room a cell of the map lies in; the room count for none.
std::size_t roomAt(const KnownRooms& rooms, const OwnMap& map, OwnMap::Position position) {
    // The reverse of the shift in cleanedPercent(): from map coordinates back to those counted
    // from the start.
    const KnownRooms::Cell cell{position.x - map.start.x, position.y - map.start.y};
    const auto room = std::find_if(rooms.rooms.begin(), rooms.rooms.end(), [&](const auto& each) {
        // Relies on each room's cells being sorted by the cell's own ordering; in an unsorted room
        // a cell could be missed and reported without its room.
        return std::binary_search(each.cells.begin(), each.cells.end(), cell);
    });
    return static_cast<std::size_t>(room - rooms.rooms.begin());
}

// What the run left in words, by reason, the cells of the job room by room.
std::vector<std::string> leftInWords(const OwnMap& map, const KnownRooms& rooms) {
    using Why = OwnMap::Missed::Why;
    const std::size_t noRoom = rooms.rooms.size();
    // The ordered key fixes the order of the phrases: by reason first, then by room index, with
    // cells in no room last because their index is the room count.
    std::map<std::pair<Why, std::size_t>, std::size_t> counts;
    for (const OwnMap::Missed& missed : map.missed) {
        const bool inJob = missed.why != Why::notChosen;
        // Cells outside the job share the roomless key, so they end up in one phrase however many
        // rooms they lie in.
        ++counts[{missed.why, inJob ? roomAt(rooms, map, missed.cell) : noRoom}];
    }
    std::vector<std::string> words;
    for (const auto& [key, count] : counts) {
        const std::string room = key.second == noRoom ? "" : rooms.rooms[key.second].name;
        words.push_back(phrase(key.first, count, room));
    }
    return words;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

// The job's rooms in its order; every room for the whole floor.
std::vector<int> roomsOfJob(const KnownRooms& rooms, const CleaningJob& job) {
    std::vector<int> ids;
    for (const CleaningJob::Area& area : job.areas) {
        ids.push_back(area.id);
    }
    // A job without areas means the whole floor, so the rooms are then taken in their stored
    // order.
    if (ids.empty()) {
        for (const KnownRooms::Room& room : rooms.rooms) {
            ids.push_back(room.id);
        }
    }
    return ids;
}

} // namespace

std::string JobAccount::refusal(const KnownRooms& rooms, const std::vector<int>& ids) {
    // Tested before the rooms are, so that a whole-floor job is accepted even when no rooms are
    // known.
    if (ids.empty()) {
        return {};
    }
    if (rooms.rooms.empty()) {
        return "no rooms are known yet: the robot has no map of them";
    }
    std::set<int> named;
    for (const int id : ids) {
        if (rooms.find(id) == nullptr) {
            return "no room has the id " + std::to_string(id);
        }
        // insert() reports false for an id already in the set: with rooms 2 and 3 known, {2, 3, 2}
        // is refused at its third entry.
        if (!named.insert(id).second) {
            return "room " + std::to_string(id) + " is named twice";
        }
    }
    return {};
}

CleaningJob JobAccount::jobOf(const KnownRooms& rooms, const std::vector<int>& ids) {
    CleaningJob job;
    for (const int id : ids) {
        // Unknown ids drop out silently. A list of nothing else would leave no areas, which reads
        // as the whole floor, so refusal() has to be asked first.
        if (const KnownRooms::Room* room = rooms.find(id)) {
            CleaningJob::Area area{id, {}};
            for (const KnownRooms::Cell& cell : room->cells) {
                // Copied without a shift: the job's cells stay counted from the start, like the
                // room's.
                area.cells.push_back({cell.x, cell.y});
            }
            job.areas.push_back(std::move(area));
        }
    }
    return job;
}

std::vector<JobAccount::Share> JobAccount::shares(const OwnMap& map, const KnownRooms& rooms,
                                                  const CleaningJob& job) {
    std::vector<Share> shares;
    for (const KnownRooms::Room& room : rooms.rooms) {
        shares.push_back({room.id, room.name, cleanedPercent(map, room), chosenIn(job, room.id)});
    }
    return shares;
}

std::string JobAccount::summary(const OwnMap& map, const KnownRooms& rooms,
                                const CleaningJob& job) {
    std::vector<std::string> parts;
    for (const int id : roomsOfJob(rooms, job)) {
        // An id the known rooms no longer hold is passed over rather than shown without a name.
        if (const KnownRooms::Room* room = rooms.find(id)) {
            parts.push_back(room->name + " " + std::to_string(cleanedPercent(map, *room)) + " %");
        }
    }
    // Reached with no rooms known, or when none of the job's ids is. The share is then cleaned
    // cells against cleaned plus remaining floor cells: 30 and 10 give "the floor 75 %".
    if (parts.empty()) {
        const std::size_t cleaned = map.count(OwnMap::Cell::cleaned);
        parts.push_back(
            "the floor " +
            std::to_string(percentOf(cleaned, cleaned + map.count(OwnMap::Cell::floor))) + " %");
    }
    const std::vector<std::string> left = leftInWords(map, rooms);
    // The colon appears only when something was left, so a complete run reads just "Kitchen 100
    // %".
    return joined(parts) + (left.empty() ? "" : ": " + joined(left));
}
