// SPDX-License-Identifier: MIT
#pragma once

#include "RobotStatus.h"

#include <chrono>
#include <optional>

// What a person is shown of one robot's status on the broker. The sweeper
// of a robot that cleans goes off while the robot turns out of an obstacle's
// way and comes on again within an iteration or two, and a run begins with
// it off until the first pass: a suction sensor flickering to 0 on every
// turn, or a run that seems to start without sweeping, tells a person
// nothing true about the run. So while the robot drives, a sweeper off for
// less than sweeperGap is shown at the suction it last swept with in the
// run, and a run whose sweeper has not come on yet is shown as the state
// before it; once the gap has passed, the robot's own status is shown.
// Everything else (a stop, a pause, an error, the end of a run) is shown at
// once. Not thread-safe: one per robot and publisher; nothing throws.
class ShownStatus {
public:
    using Clock = std::chrono::steady_clock;
    // Three of the cleaning loop's iterations.
    static constexpr auto sweeperGap = std::chrono::seconds(3);

    ShownStatus() = default;
    virtual ~ShownStatus() = default;

    // The status to show at `now` for the robot's own `status`.
    RobotStatus shown(const RobotStatus& status, Clock::time_point now);

private:
    std::optional<RobotStatus> lastShown;
    std::optional<Clock::time_point> sweeperOffSince; // while it drives with the sweeper off
};
