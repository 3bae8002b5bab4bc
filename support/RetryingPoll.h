// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

#include <poll.h>

// No limit on the wait of retryingPoll().
inline constexpr std::chrono::milliseconds pollWithoutLimit{-1};

// poll() that goes on waiting when a signal interrupts it, each time for what
// is left of `timeout` (rounded up, so it never returns before the deadline;
// pollWithoutLimit, or any negative timeout, waits without a limit). Returns
// what poll() returns: the number of entries with events, 0 once the time has
// passed, or -1 with errno set for a failure other than EINTR.
int retryingPoll(pollfd* entries, nfds_t count, std::chrono::milliseconds timeout) noexcept;
