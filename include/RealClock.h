// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractClock.h"

/// The real passing of time, on the steady clock: what the cleaning loop and
/// the drive controller pause on when no clock is given.
///
/// sleepFor(duration) is one nanosleep(): a signal delivered to the thread
/// may end it early, as it ends a POSIX sleep(). The other waits are the
/// condition variable's own timed waits. Thread-safe; it holds no state.
class RealClock : public AbstractClock {
public:
    /// The steady clock's time since its epoch.
    std::chrono::milliseconds now() const override;
    void sleepFor(std::chrono::milliseconds duration) override;
    bool sleepFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  std::chrono::milliseconds duration, const std::function<bool()>& woken) override;
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 std::chrono::milliseconds timeout, const std::function<bool()>& done) override;
};
