// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What became of one job of a robot: when it ran, what it cleaned and how it
// ended. Times are seconds since the epoch (UTC).
struct JobRecord {
    enum class Ending { done, stopped, failed };
    struct RoomShare {
        std::string id;
        std::string name;
        int cleanedPercent = 0;
    };

    std::int64_t startedAt = 0;
    std::int64_t endedAt = 0;
    std::int64_t seconds = 0; // the time spent cleaning, pauses left out
    std::vector<RoomShare> rooms;
    double cleanedSquareMetres = 0;
    int cleanedPercent = 0;
    Ending ending = Ending::done;
    std::string reason; // why it failed or was stopped, for a person; may be empty

    static const char* word(Ending ending);
    // The job in a line of words for a person, e.g. "done in 3 min 2 s:
    // 4.5 m² cleaned, 97 % of the floor (Kitchen 100 %, Hall 96 %)".
    std::string summary() const;
    bool operator==(const JobRecord& other) const;
};
