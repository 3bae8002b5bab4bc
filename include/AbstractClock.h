// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

/// The time the cleaning loop and the drive controller pause on: the loop's
/// sleep after each iteration, the back-off's wait, and the timeout of
/// CleaningController::waitUntilIdle(). RealClock is the default;
/// SimulatedClock lets a host run the robot on simulated time.
///
/// A milliseconds::max() timeout means no limit. Implementations say
/// whether they may be called from several threads at once (the library's
/// may).
class AbstractClock {
public:
    virtual ~AbstractClock() = default;

    /// The time on this clock, counted from its own origin.
    virtual std::chrono::milliseconds now() const = 0;

    /// Pauses the calling thread for `duration` of this clock's time.
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;

    /// The calling thread's own pause that another thread may cut short:
    /// `lock` holds the mutex that goes with `wake` on entry and on return
    /// and is released meanwhile. The pause lasts `duration`, or less once
    /// `woken()` holds after a notification of `wake`. Returns `woken()`.
    virtual bool sleepFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          std::chrono::milliseconds duration,
                          const std::function<bool()>& woken) = 0;

    /// Waits for other threads: `lock` as above, until `done()` holds (tested
    /// at once and on each notification of `changed`) or `timeout` has
    /// passed on this clock. Returns `done()`. Unlike the pauses, the wait
    /// itself makes no time pass.
    virtual bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                         std::chrono::milliseconds timeout, const std::function<bool()>& done) = 0;
};
