#include "RunTimer.h"

void RunTimer::observe(RobotStatus::Activity activity, Clock::time_point now) {
    using Activity = RobotStatus::Activity;
    if (cleaningSince) {
        counted += now - *cleaningSince;
        cleaningSince.reset();
    }
    if (RobotStatus::drives(activity)) {
        running = true;
        cleaningSince = now;
    } else if (activity != Activity::paused && running) {
        lastRun = counted;
        running = false;
        counted = {};
    }
}

std::optional<RunTimer::Clock::duration> RunTimer::current(Clock::time_point now) const {
    if (!running) {
        return std::nullopt;
    }
    return counted + (cleaningSince ? now - *cleaningSince : Clock::duration::zero());
}
