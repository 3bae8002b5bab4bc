// SPDX-License-Identifier: MIT
#pragma once

#include "CleaningJob.h"
#include "KnownRooms.h"
#include "OwnMap.h"

#include <string>
#include <vector>

// A cleaning job of a robot's known rooms, and its account for a person:
// each room's share cleaned and what the run left and why, from the robot's
// own map. Pure functions, any thread; nothing throws but allocation.
class JobAccount {
public:
    JobAccount() = delete;

    // A known room's share of its cells cleaned.
    struct Share {
        int id = 0;
        std::string name;
        int cleanedPercent = 0; // rounded down: 100 only when every cell is cleaned
        bool chosen = false;    // in the job (every room, for the whole floor)
    };

    // "" when `ids` names known rooms, each once (none: the whole floor);
    // otherwise why not, in a line for a person.
    static std::string refusal(const KnownRooms& rooms, const std::vector<int>& ids);
    // The job of those rooms in that order, each an area of its cells (ids
    // of no known room left out); the whole floor when `ids` is empty.
    static CleaningJob jobOf(const KnownRooms& rooms, const std::vector<int>& ids);
    // Every known room's share on `map`, by id.
    static std::vector<Share> shares(const OwnMap& map, const KnownRooms& rooms,
                                     const CleaningJob& job);
    // The job's rooms' shares in its order and what the run left and why,
    // e.g. "Kitchen 100 %, Hall 96 %: 3 cells in Hall have no way in"; with
    // no rooms known, the floor's share.
    static std::string summary(const OwnMap& map, const KnownRooms& rooms, const CleaningJob& job);
};
