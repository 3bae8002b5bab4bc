// SPDX-License-Identifier: MIT
#include "JobRecord.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace {

std::string duration(std::int64_t seconds) {
    if (seconds < 60) {
        return std::to_string(seconds) + " s";
    }
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    }
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

// To a tenth, as a person reads an area.
std::string squareMetres(double area) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << area;
    return text.str();
}

std::string roomShares(const std::vector<JobRecord::RoomShare>& rooms) {
    std::string text;
    for (const JobRecord::RoomShare& room : rooms) {
        text += (text.empty() ? " (" : ", ") + room.name + " " +
                std::to_string(room.cleanedPercent) + " %";
    }
    return text.empty() ? text : text + ")";
}

} // namespace

const char* JobRecord::word(Ending ending) {
    switch (ending) {
    case Ending::done:
        return "done";
    case Ending::stopped:
        return "stopped";
    case Ending::failed:
        break;
    }
    return "failed";
}

bool JobRecord::operator==(const JobRecord& other) const {
    const auto sameRooms = [&] {
        return std::equal(rooms.begin(), rooms.end(), other.rooms.begin(), other.rooms.end(),
                          [](const RoomShare& a, const RoomShare& b) {
                              return a.id == b.id && a.name == b.name &&
                                     a.cleanedPercent == b.cleanedPercent;
                          });
    };
    return startedAt == other.startedAt && endedAt == other.endedAt && seconds == other.seconds &&
           sameRooms() && cleanedSquareMetres == other.cleanedSquareMetres &&
           cleanedPercent == other.cleanedPercent && ending == other.ending &&
           reason == other.reason;
}

std::string JobRecord::summary() const {
    std::string text = word(ending);
    text += ending == Ending::done ? " in " : " after ";
    text += duration(seconds);
    if (!reason.empty()) {
        text += " (" + reason + ")";
    }
    return text + ": " + squareMetres(cleanedSquareMetres) + " m\u00b2 cleaned, " +
           std::to_string(cleanedPercent) + " % of the floor" + roomShares(rooms);
}
