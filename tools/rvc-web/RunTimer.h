#pragma once

#include "RobotStatus.h"

#include <chrono>
#include <optional>

// How long the robot has cleaned in the run under way and in the last one.
// A run starts when the robot starts cleaning, goes on through a pause, and
// ends when it stops, goes home, powers off or fails; only the time spent
// cleaning counts. It knows the robot only from what it is told, with the
// time of each observation. Not thread-safe: one per robot and observer.
class RunTimer {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~RunTimer() = default;

    void observe(RobotStatus::Activity activity, Clock::time_point now);
    // Cleaning time of the run under way up to `now`; nothing between runs.
    std::optional<Clock::duration> current(Clock::time_point now) const;
    // The whole cleaning time of the last run that ended; nothing before.
    std::optional<Clock::duration> last() const { return lastRun; }

private:
    bool running = false;
    std::optional<Clock::time_point> cleaningSince;
    Clock::duration counted{};
    std::optional<Clock::duration> lastRun;
};
