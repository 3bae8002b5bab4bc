// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// How the simulated battery went during one run: a sample before each
// iteration, beside the CoverageTrace's, of the charge left and whether the
// robot stood charging on its dock. No samples for an endless battery. Not
// thread-safe.
class BatteryTrace {
public:
    struct Sample {
        std::chrono::milliseconds simulated{0};
        int level = 0;
        int capacity = 0;
        bool charging = false;
    };

    // The sample a simulator's answer to BATTERY gives ("BATTERY level
    // capacity charging"); nothing for any other answer, "ERROR no battery"
    // among them.
    static std::optional<Sample> fromReply(std::chrono::milliseconds simulated,
                                           const std::string& reply);

    void record(const Sample& sample) { taken.push_back(sample); }
    const std::vector<Sample>& samples() const { return taken; }

    // The charges taken: runs of iterations that charged, each found by the
    // next sample's greater charge.
    std::size_t charges() const;
    // Of the first `iterations` iterations, those that charged.
    std::size_t chargingIterations(std::size_t iterations) const;
    // The lowest charge sampled, in per cent of the capacity; 100 without samples.
    double lowestPercent() const;
    // The charge in per cent of the capacity at the last sample taken by
    // `simulated` time; 100 before the first.
    double percentAt(std::chrono::milliseconds simulated) const;
    // Whether a sample found the battery empty.
    bool ranEmpty() const;

private:
    bool charged(std::size_t iteration) const;

    std::vector<Sample> taken;
};
