// SPDX-License-Identifier: MIT
#pragma once

#include "SimulatedClock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>

// Simulated time whose loop pauses stop after a number of them, until the
// test lets more go or the loop is woken (a stop, a pause, a power-off): so
// that a robot is interrupted after exactly that many iterations, however
// fast they run. Thread-safe.
class HeldClock : public AbstractClock {
public:
    explicit HeldClock(std::int64_t pauses) : left(pauses) {}

    std::chrono::milliseconds now() const override { return time.now(); }
    void sleepFor(std::chrono::milliseconds duration) override { time.sleepFor(duration); }
    bool sleepFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  std::chrono::milliseconds duration, const std::function<bool()>& woken) override {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            held = {lock.mutex(), &wake};
        }
        wake.wait(lock, [&] { return woken() || take(); });
        if (woken()) {
            return true;
        }
        return time.sleepFor(lock, wake, duration, woken);
    }
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 std::chrono::milliseconds timeout, const std::function<bool()>& done) override {
        return time.waitFor(lock, changed, timeout, done);
    }

    // Lets every pause go from now on.
    void release() {
        Held waiting;
        {
            const std::lock_guard<std::mutex> guard(mutex);
            left = std::numeric_limits<std::int64_t>::max();
            waiting = held;
        }
        if (waiting.mutex != nullptr) {
            const std::lock_guard<std::mutex> loop(*waiting.mutex);
            waiting.wake->notify_all();
        }
    }
    // Whether the loop waits at its held pause.
    bool isHolding() {
        const std::lock_guard<std::mutex> guard(mutex);
        return left == 0;
    }

private:
    struct Held {
        std::mutex* mutex = nullptr;
        std::condition_variable* wake = nullptr;
    };
    bool take() {
        const std::lock_guard<std::mutex> guard(mutex);
        if (left == 0) {
            return false;
        }
        --left;
        return true;
    }

    SimulatedClock time;
    std::mutex mutex;
    std::int64_t left;
    Held held;
};
