// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

// The steady clock's time `seconds` into a test's own timeline, for the
// rules that take the time as an argument. The timeline starts well after
// the clock's epoch, so that a rule may look back from its start.
inline std::chrono::steady_clock::time_point steadyAt(double seconds) {
    return std::chrono::steady_clock::time_point() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(seconds + 1000));
}
