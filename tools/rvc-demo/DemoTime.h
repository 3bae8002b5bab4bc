// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractClock.h"

#include <chrono>
#include <functional>
#include <memory>

class SimulatedClock;

// The time of one demo run, N seconds long: the wall clock's, or with
// --simulated-time the simulated time of the robot's own clock, on which its
// iterations run back to back. On simulated time the robot's loop halts at
// the run's end (in the pause that reaches it: the sleep after an iteration,
// or a back-off, cut at the end) until release(), so that exactly N
// simulated seconds pass however late the demo's thread gets to stop it, and
// nothing is done at the end's time. The robot's clock and release() may be
// used from any thread, the rest from the run's thread.
class DemoTime {
public:
    // `ended` is called once, on the robot's loop thread, when simulated
    // time reaches the end; it must return quickly.
    DemoTime(bool simulated, std::chrono::seconds length, std::function<void()> ended);

    // The clock for the robot: empty for the wall clock's time.
    std::shared_ptr<AbstractClock> robotClock() const;
    // Cleaning begins now.
    void begin();
    bool isSimulated() const { return static_cast<bool>(clock); }
    // Whole seconds since begin(), at most the run's length.
    int elapsedSeconds() const;
    bool isUp() const;
    // When the run ends on the wall clock; the steady clock's end of time on
    // simulated time, whose end the callback tells.
    std::chrono::steady_clock::time_point wallDeadline() const;
    // Lets a loop halted at the end go on (to its wind-down, once stopped).
    void release();

private:
    class HaltingClock;

    std::chrono::seconds length;
    std::chrono::steady_clock::time_point began;
    std::shared_ptr<HaltingClock> clock;
};
