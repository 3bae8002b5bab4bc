// SPDX-License-Identifier: MIT
#include "RealClock.h"

#include "ClockDeadline.h"

#include <ctime>

using rvc_core::detail::steadyDeadlineAfter;

std::chrono::milliseconds RealClock::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void RealClock::sleepFor(std::chrono::milliseconds duration) {
    if (duration <= std::chrono::milliseconds::zero()) {
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
    timespec span{};
    span.tv_sec = static_cast<std::time_t>(seconds.count());
    span.tv_nsec = static_cast<long>(rest.count());
    // A signal may end the pause early (nanosleep() fails with EINTR), and
    // the caller then simply pauses less, as with sleep(); the span is valid,
    // so no other failure can come.
    static_cast<void>(nanosleep(&span, nullptr));
}

bool RealClock::sleepFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                         std::chrono::milliseconds duration, const std::function<bool()>& woken) {
    return wake.wait_until(lock, steadyDeadlineAfter(duration), woken);
}

bool RealClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                        std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    return changed.wait_until(lock, steadyDeadlineAfter(timeout), done);
}
