#pragma once

#include <chrono>

// Wall time since construction on the steady clock.
class Stopwatch {
public:
    Stopwatch() noexcept : start(std::chrono::steady_clock::now()) {}

    double seconds() const noexcept {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double nanoseconds() const noexcept { return seconds() * 1e9; }

private:
    std::chrono::steady_clock::time_point start;
};
