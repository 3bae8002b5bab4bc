// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// What became of one job of a robot: when it ran, what it cleaned and how it
// ended. Times are seconds since the epoch (UTC). A plain value.
struct JobRecord {
    enum class Ending { done, stopped, failed };
    struct RoomShare {
        int id = 0;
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
    int charges = 0;    // how many times the robot charged on its dock during the job
    std::string missed; // what it left uncleaned and why, in words; empty when nothing

    static const char* word(Ending ending);
    // The job in a line of words for a person, e.g. "done in 3 min 2 s:
    // 4.5 m² cleaned, 97 % of the floor (Kitchen 100 %, Hall 96 %)", with
    // the charges taken and what was missed after it when there are any.
    std::string summary() const;
    // As the front ends publish it and the history keeps it:
    //   {"area_m2":4.5,"charges":0,"cleaned":97,"ended":"2027-01-03T10:03:02Z",
    //    "ending":"done","missed":"","reason":"","rooms":[{"cleaned":100,"id":1,
    //    "name":"Kitchen"}],"seconds":182,"started":"2027-01-03T10:00:00Z",
    //    "summary":"done in 3 min 2 s: ..."}
    // Nothing throws but running out of memory.
    nlohmann::json toJson() const;
    // The job a toJson() object tells ("summary" is not read). Throws
    // std::invalid_argument for anything else.
    static JobRecord fromJson(const nlohmann::json& object);
    // A time as ISO 8601 in UTC, to the second ("2027-01-03T10:00:00Z").
    static std::string isoTime(std::int64_t secondsSinceEpoch);
    bool operator==(const JobRecord& other) const;
};
