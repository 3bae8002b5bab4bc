// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace rvc_core::detail {

// The steady clock's time `timeout` from now, or its end of time when that
// lies beyond it (a host may pass milliseconds::max() for "no limit").
inline std::chrono::steady_clock::time_point
steadyDeadlineAfter(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
    return timeout >= left ? Clock::time_point::max() : now + timeout;
}

// `base` + `span`, held at milliseconds::max() instead of overflowing; a
// negative span counts as none.
inline std::chrono::milliseconds saturatedSum(std::chrono::milliseconds base,
                                              std::chrono::milliseconds span) {
    if (span <= std::chrono::milliseconds::zero()) {
        return base;
    }
    return span >= std::chrono::milliseconds::max() - base ? std::chrono::milliseconds::max()
                                                           : base + span;
}

} // namespace rvc_core::detail
