// SPDX-License-Identifier: MIT
#pragma once

#include "ChargeJobs.h"

#include <ostream>
#include <utility>
#include <vector>

// The figures of the jobs of several charges: the table, the curves for the
// plot, and the goals judged over the jobs that are judged (the others are
// measured only). Not thread-safe; fill it once the runs are over.
class ChargeReport {
public:
    explicit ChargeReport(std::vector<ChargeJobs::Figures> figures) : figures(std::move(figures)) {}

    bool isEmpty() const { return figures.empty(); }
    // The table, as a person reads it.
    void printTable(std::ostream& out) const;
    // The charge and the cleaned share in per cent every 5 simulated
    // seconds of the charged run: one block a judged job (gnuplot's index),
    // a comment line "# NAME, N units: ..." first.
    void writeCurves(std::ostream& out) const;
    // One line a goal, met or missed; true when all were met.
    bool judgeGoals(std::ostream& out) const;

private:
    std::vector<ChargeJobs::Figures> figures;
};
