#pragma once

#include <algorithm>
#include <chrono>

// The timeout for a poll that ends at `when`: its milliseconds from now, 0
// once it has passed.
inline std::chrono::milliseconds millisecondsUntil(std::chrono::steady_clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        when - std::chrono::steady_clock::now());
    return std::max(std::chrono::milliseconds::zero(), left);
}
