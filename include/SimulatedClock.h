// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractClock.h"

#include <atomic>
#include <vector>

/// Simulated time: every pause advances it at once and returns without
/// blocking, so a cleaning loop on this clock runs its iterations back to
/// back, each as long as its exchanges take, while its stop, wind-down,
/// waitUntilIdle() and lastFailure() keep their rules, counted in simulated
/// time.
///
/// waitFor() blocks (it never spins) until its condition holds or the pauses
/// taken meanwhile have carried simulated time past its timeout; it tests the
/// time again on each notification of its condition variable, and the
/// cleaning loop notifies it after each of its pauses and when its thread
/// ends. So while nothing pauses, no simulated time passes: a wait on a loop
/// that is stuck in a device call lasts as long as that call. A pause that
/// carries the time to a waiter's timeout returns only once that waiter has
/// seen it, so a waitUntilIdle() of five simulated seconds, begun as a robot
/// starts to clean, returns having seen exactly five of its iterations,
/// however the threads are scheduled.
///
/// Thread-safe. Each robot wants a clock of its own: the pauses of all who
/// share one add up.
class SimulatedClock : public AbstractClock {
public:
    /// Simulated time starts at zero.
    SimulatedClock() = default;

    /// The simulated time passed so far.
    std::chrono::milliseconds now() const override;
    /// The same as now(): the sum of every pause taken on this clock.
    std::chrono::milliseconds elapsed() const;

    /// Advances simulated time by `duration` and returns at once.
    void sleepFor(std::chrono::milliseconds duration) override;
    /// Advances simulated time by `duration`, notifies every waiter on
    /// `wake` and returns `woken()` at once; `lock` stays held.
    bool sleepFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  std::chrono::milliseconds duration, const std::function<bool()>& woken) override;
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 std::chrono::milliseconds timeout, const std::function<bool()>& done) override;

private:
    struct Waiter {
        std::chrono::milliseconds deadline;
        std::condition_variable* changed;
    };

    void advance(std::chrono::milliseconds duration);
    void letDueWaitersSeeTheTime(std::unique_lock<std::mutex>& callerLock);

    std::atomic<std::chrono::milliseconds::rep> passed{0};
    // The waits under way, so that a pause lets those it ends see it.
    std::mutex waitersMutex;
    std::condition_variable waiterLeft;
    std::vector<Waiter*> waiters;
};
