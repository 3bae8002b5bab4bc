// SPDX-License-Identifier: MIT
#pragma once

#include "CommandLine.h"
#include "FlagTable.h"

#include <optional>

// The --sim HOST:PORT flag of a program that simulates its robots' rooms
// itself unless told to drive a running rvc-sim instead: one rvc-sim is one
// robot's room, and its map is rvc-sim's. Nothing here keeps state; parse()
// throws UsageError for a bad address, for more than one robot, or beside
// --map or --battery (both rvc-sim's then).
class SimulatorFlag {
public:
    static constexpr const char* name = "--sim";

    static FlagTable::Flag entry();
    // Nothing without --sim; the host as its first IPv4 address.
    static std::optional<CommandLine::HostPort> parse(const CommandLine& line, int robots);
};
