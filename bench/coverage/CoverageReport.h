// SPDX-License-Identifier: MIT
#pragma once

#include "CoverageRun.h"
#include "RouteBound.h"
#include "StrategyChoice.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The figures of the coverage benchmark: a table per shipped map and
// strategy, a summary of the generated rooms per strategy, the curves for
// the plot, every run as a row of a table, and the goals judged. Not
// thread-safe; fill it once the runs are over.
class CoverageReport {
public:
    struct Entry {
        std::string room;
        bool shipped = false; // a map of maps/, drawn in the plot; otherwise generated
        StrategyChoice::Strategy strategy = StrategyChoice::Strategy::wall;
        CoverageRun::Result result;
        std::string shape;  // a generated room's (RoomGenerator::Generated)
        RouteBound bound{}; // what the best route needs in this room
        // map: a second run of the room from the map the first one kept
        std::optional<CoverageRun::Result> keptRun{};
    };

    explicit CoverageReport(std::vector<Entry> entries) : entries(std::move(entries)) {}

    // The tables, as a person reads them.
    void printTables(std::ostream& out) const;
    // Coverage in per cent every 10 simulated seconds for 60 minutes, one
    // block a shipped map (gnuplot's index), a column a strategy.
    void writeCurves(std::ostream& out) const;
    // Every run's figures, tab-separated, a header line first.
    void writeRuns(std::ostream& out) const;
    // One line a goal, met or missed; true when all were met.
    bool judgeGoals(std::ostream& out) const;
    // The goal of runs on a lossy link, the same way: each map run cleans at
    // least 99 % of the reachable floor and ends by itself at its start, or
    // ends lost; the runs that ended lost are counted.
    bool judgeLossGoals(std::ostream& out) const;

private:
    std::vector<Entry> entries;
};
