// SPDX-License-Identifier: MIT
#include "SimulatedClock.h"

#include "ClockDeadline.h"

std::chrono::milliseconds SimulatedClock::now() const {
    return std::chrono::milliseconds(passed.load());
}

std::chrono::milliseconds SimulatedClock::elapsed() const {
    return now();
}

void SimulatedClock::sleepFor(std::chrono::milliseconds duration) {
    auto before = passed.load();
    while (!passed.compare_exchange_weak(
        before, saturatedSum(std::chrono::milliseconds(before), duration).count())) {
    }
}

bool SimulatedClock::sleepFor(std::unique_lock<std::mutex>& /*lock*/, std::condition_variable& wake,
                              std::chrono::milliseconds duration,
                              const std::function<bool()>& woken) {
    sleepFor(duration);
    // Waiters test the time again: their timeout may have passed now.
    wake.notify_all();
    return woken();
}

bool SimulatedClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                             std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    const std::chrono::milliseconds deadline = saturatedSum(now(), timeout);
    const bool limited = deadline < std::chrono::milliseconds::max();
    changed.wait(lock, [&] { return done() || (limited && now() >= deadline); });
    return done();
}
