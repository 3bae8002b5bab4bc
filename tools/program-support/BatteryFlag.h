// SPDX-License-Identifier: MIT
#pragma once

#include "CommandLine.h"
#include "SimulatedBattery.h"

#include <cstddef>
#include <optional>
#include <string>

// The battery of a room a program simulates, as `--battery` gives it: N
// units (1 to SimulatedBattery::maxCapacity) or 'none' for a battery that
// never runs down. Without the flag the map's battery line holds, else
// SimulatedBattery::defaultCapacity, so that every program's room runs on
// the same battery as rvc-sim's. Nothing here blocks or keeps state.
class BatteryFlag {
public:
    static constexpr const char* flag = "--battery";

    BatteryFlag() = delete;

    // The battery `line` gives with --battery; nothing without the flag.
    // Throws UsageError for a value that is neither a capacity nor 'none'.
    static std::optional<SimulatedBattery> parse(const CommandLine& line);
    // The battery a room runs on: `given` by the flag, else the one the map
    // gives, else a full battery of the default capacity.
    static SimulatedBattery chosen(const std::optional<SimulatedBattery>& given,
                                   const std::optional<SimulatedBattery>& mapped);
    // The usage lines of --battery, their descriptions starting at `column`
    // and wrapped to stay within a terminal's 80 columns.
    static std::string usageLines(std::size_t column = 18);
};
