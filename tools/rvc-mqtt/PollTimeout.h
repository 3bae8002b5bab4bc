#pragma once

#include <chrono>

// The timeout for poll() that ends at `when`: its milliseconds from now, 0
// once it has passed.
inline int millisecondsUntil(std::chrono::steady_clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          when - std::chrono::steady_clock::now())
                          .count();
    return left < 0 ? 0 : static_cast<int>(left);
}
