// SPDX-License-Identifier: MIT
#include "RetryingPoll.h"

#include <algorithm>
#include <cerrno>
#include <climits>

int retryingPoll(pollfd* entries, nfds_t count, std::chrono::milliseconds timeout) noexcept {
    using Clock = std::chrono::steady_clock;
    // poll() counts in int milliseconds; a longer wait is cut to that.
    const auto wait = std::min(timeout, std::chrono::milliseconds(INT_MAX));
    const bool limited = wait.count() >= 0;
    const Clock::time_point deadline =
        Clock::now() + (limited ? wait : std::chrono::milliseconds::zero());
    for (;;) {
        int left = -1;
        if (limited) {
            const auto remaining =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            left = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, remaining.count()));
        }
        const int ready = ::poll(entries, count, left);
        if (ready >= 0 || errno != EINTR) {
            return ready;
        }
    }
}
