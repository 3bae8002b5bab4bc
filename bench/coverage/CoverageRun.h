// SPDX-License-Identifier: MIT
#pragma once

#include "BatteryTrace.h"
#include "CleaningJob.h"
#include "CoverageTrace.h"
#include "OwnMap.h"
#include "Room.h"
#include "StrategyChoice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// One robot cleaning one room on simulated time, the way the programs run
// it: the room simulator answers on a loopback UDP port, the robot is a
// SimulatedRobot (the library's controller and simulator devices on a
// SimulatorClient) with the strategy asked for and a SimulatedClock of its
// own; with loss or delay asked for, through a lossy relay of its own. The
// run ends when the robot stops by itself, when the limit of
// simulated time is reached, or (if asked) once every reachable cell is
// clean. Blocks for as long as the run takes in real time; runs on threads
// of its own, so several may run side by side. Throws std::runtime_error
// when the simulator cannot be served or the robot does not come to rest.
class CoverageRun {
public:
    struct Settings {
        StrategyChoice::Strategy strategy = StrategyChoice::Strategy::wall;
        std::uint32_t seed = 1; // the bounce strategy's
        std::chrono::milliseconds limit = std::chrono::hours(1);
        bool untilClean = false; // end the run once every reachable cell is clean
        // A relay of the run's own between robot and simulator loses this
        // share of the datagrams each way, in per cent...
        int lossPercent = 0;
        // ...and holds one reply in 100 for 2.5 s, past the robot's wait.
        bool delay = false;
        // With loss or delay: on a relay on UDP, where each answer lost
        // costs the robot's wait in real time; otherwise the link loses on
        // the run's own clock (ClockedLossyLink), the waits simulated too.
        bool realTimeLink = false;
        // The map strategy's: a map kept from an earlier run, to start from.
        std::optional<OwnMap> keptMap{};
        // The map strategy's: the job to clean (the whole floor when none).
        std::optional<CleaningJob> job{};
        // The units the simulated battery holds; nothing for one that never
        // runs down.
        std::optional<int> battery{};
    };

    struct Result {
        CoverageTrace trace;
        std::size_t backOffs = 0;       // the robot's moves backward
        bool endedByItself = false;     // the robot stopped before the run's end
        bool endedAtStart = false;      // it stands on its start cell at the end
        bool endedLost = false;         // the map strategy ended its run lost
        std::optional<OwnMap> ownMap{}; // the map strategy's, at the end
        BatteryTrace battery{};         // with a battery that runs down
    };

    static Result run(const Room& room, const Settings& settings);
};
