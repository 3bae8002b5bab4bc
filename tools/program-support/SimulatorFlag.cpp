// SPDX-License-Identifier: MIT
#include "SimulatorFlag.h"

#include "BatteryFlag.h"
#include "UsageError.h"

FlagTable::Flag SimulatorFlag::entry() {
    return FlagTable::alone(name, "HOST:PORT", "use a running rvc-sim instead of the built-in one");
}

std::optional<CommandLine::HostPort> SimulatorFlag::parse(const CommandLine& line, int robots) {
    const std::optional<std::string> simulator = line.value(name);
    if (!simulator) {
        return std::nullopt;
    }
    if (robots > 1) {
        throw UsageError("option '--robots' is for the built-in simulator: one rvc-sim is one "
                         "robot's room");
    }
    if (line.has("--map")) {
        throw UsageError("option '--map' is for the built-in simulator; with '--sim' give the "
                         "map to rvc-sim");
    }
    if (line.has(BatteryFlag::flag)) {
        throw UsageError("option '--battery' is for the built-in simulator; with '--sim' give "
                         "the battery to rvc-sim");
    }
    return CommandLine::parseHostPort(name, *simulator, "HOST:PORT, such as localhost:24680",
                                      CommandLine::Hosts::ipv4);
}
