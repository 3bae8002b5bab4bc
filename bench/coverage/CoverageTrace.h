// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

// How the cleaned share of a room's reachable floor grew during one run:
// one sample before each iteration (the simulated time then, and the cells
// cleaned so far) and one when the run was over. Not thread-safe.
class CoverageTrace {
public:
    // Throws std::invalid_argument for a room without reachable floor.
    explicit CoverageTrace(std::size_t reachableCells);

    // Samples in the order taken; the simulated time never goes back.
    void record(std::chrono::milliseconds simulated, std::size_t cleaned);

    std::size_t reachable() const { return reachableCells; }
    // The iterations the samples cover: one fewer than the samples.
    std::size_t iterations() const;
    std::chrono::milliseconds duration() const;
    // The share (0 to 1) cleaned by `simulated` time: at the last sample
    // taken by then (the end of a run that ended earlier).
    double shareAt(std::chrono::milliseconds simulated) const;
    double finalShare() const;
    // The iterations until at least `share` of the floor was cleaned, if it was.
    std::optional<std::size_t> iterationsUntil(double share) const;

private:
    struct Sample {
        std::chrono::milliseconds simulated;
        std::size_t cleaned;
    };

    std::size_t reachableCells;
    std::vector<Sample> samples;
};
