// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractClock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

// A clock that only the test moves: advance() carries its time forward, and
// every pause lasts until the test has advanced past its end (an
// interruptible one also ends when its caller's condition holds). The test
// sees each pause begin and its length, so it can measure the loop's period
// and the back-off exactly, in clock time. Thread-safe.
//
// A pause waits on its caller's condition variable, which advance() must
// notify under the caller's mutex; a pause therefore stays registered until
// every advance that saw it has notified it, so none touches a mutex that
// has gone.
class ManualClock : public AbstractClock {
public:
    std::chrono::milliseconds now() const override {
        const std::lock_guard<std::mutex> lock(mutex);
        return time;
    }

    void sleepFor(std::chrono::milliseconds duration) override {
        std::unique_lock<std::mutex> lock(mutex);
        if (released) {
            time += duration;
            return;
        }
        const std::chrono::milliseconds end = time + duration;
        begin(duration);
        changed.wait(lock, [&] { return time >= end; });
        --pausing;
        changed.notify_all();
    }

    bool sleepFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  std::chrono::milliseconds duration, const std::function<bool()>& woken) override {
        if (isReleased()) {
            sleepFor(duration);
            return woken();
        }
        Waiter waiter{lock.mutex(), &wake};
        const std::chrono::milliseconds end = enter(waiter, duration, true);
        wake.wait(lock, [&] { return woken() || now() >= end; });
        leave(lock, waiter, true);
        return woken();
    }

    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changedBy,
                 std::chrono::milliseconds timeout, const std::function<bool()>& done) override {
        Waiter waiter{lock.mutex(), &changedBy};
        const std::chrono::milliseconds end = enter(waiter, timeout, false);
        changedBy.wait(lock, [&] { return done() || now() >= end; });
        leave(lock, waiter, false);
        return done();
    }

    // Carries the time forward and wakes every pause and wait it may end.
    void advance(std::chrono::milliseconds span) {
        std::vector<Waiter*> toWake;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            time += span;
            toWake = waiters;
            ++notifying;
        }
        changed.notify_all();
        for (Waiter* waiter : toWake) {
            const std::lock_guard<std::mutex> lock(*waiter->mutex);
            waiter->wake->notify_all();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            --notifying;
        }
        changed.notify_all();
    }

    // From now on every pause ends at once, the time carried past it; the
    // pauses under way end too. For a test's clean-up.
    void release() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        advance(std::chrono::hours(24));
    }

    // Waits (in real time, up to `timeout`) until `count` pauses have begun
    // in all and a thread is in one of them now.
    bool waitForPause(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout,
                                [&] { return lengths.size() >= count && pausing > 0; });
    }

    // Waits (in real time) until a thread waits for others on this clock.
    bool waitForWaiter(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return waiting > 0; });
    }

    // The length of every pause begun so far, in the order they began.
    std::vector<std::chrono::milliseconds> pauses() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return lengths;
    }

private:
    bool isReleased() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return released;
    }

    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* wake;
    };

    void begin(std::chrono::milliseconds duration) {
        lengths.push_back(duration);
        ++pausing;
        changed.notify_all();
    }

    std::chrono::milliseconds enter(Waiter& waiter, std::chrono::milliseconds span, bool pause) {
        const std::lock_guard<std::mutex> lock(mutex);
        waiters.push_back(&waiter);
        if (pause) {
            begin(span);
        } else {
            ++waiting;
            changed.notify_all();
        }
        return span >= std::chrono::milliseconds::max() - time ? std::chrono::milliseconds::max()
                                                               : time + span;
    }

    // Unregisters once no advance is notifying: the caller's mutex is let go
    // meanwhile, as an advance may be waiting for it.
    void leave(std::unique_lock<std::mutex>& callerLock, Waiter& waiter, bool pause) {
        callerLock.unlock();
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return notifying == 0; });
            waiters.erase(std::find(waiters.begin(), waiters.end(), &waiter));
            if (pause) {
                --pausing;
            } else {
                --waiting;
            }
        }
        changed.notify_all();
        callerLock.lock();
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::chrono::milliseconds time{0};
    std::vector<Waiter*> waiters;
    int notifying = 0;
    bool released = false;
    int pausing = 0;
    int waiting = 0;
    std::vector<std::chrono::milliseconds> lengths;
};
