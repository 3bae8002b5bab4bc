// SPDX-License-Identifier: MIT
#pragma once

#include "CoverageRun.h"
#include "Room.h"

#include <chrono>
#include <string>
#include <vector>

// Jobs that need several charges: the map strategy cleans a room on a
// battery that runs down, going home to charge as often as it must, and the
// same room again on one that never runs down, so that the figures show what
// the charges cost: cells cleaned, iterations driven, charges taken, and
// whether a run ended empty (ChargeReport). run() blocks until every run is
// over (they run side by side, on threads it joins) and throws what
// CoverageRun::run throws.
class ChargeJobs {
public:
    struct Job {
        std::string name;
        const Room* room = nullptr;
        std::chrono::milliseconds limit{0}; // of simulated time, charges included
        int capacity = 0;                   // units of the battery that runs down
        bool judged = true;                 // false: measured, no goal
    };
    struct Figures {
        std::string name;
        int capacity = 0; // units of the battery that runs down
        bool judged = true;
        CoverageRun::Result charged;
        CoverageRun::Result endless;
    };

    static std::vector<Figures> run(const std::vector<Job>& jobs);
};
