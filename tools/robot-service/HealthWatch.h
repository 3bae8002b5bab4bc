#pragma once

#include "PeriodicWorker.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// One thread that calls every watched check a few times a second: how the
// robots of a program notice, between their own exchanges, that their
// simulator went silent or that their loop ended, without a thread each.
// A check must be quick (the others wait for it) and must not call unwatch()
// for itself; no lock of the watch is held while it runs, and one that throws
// is called again at the next tick. Thread-safe; the destructor stops and
// joins the thread.
class HealthWatch {
public:
    using Clock = std::chrono::steady_clock;
    using Check = std::function<void(Clock::time_point now)>;

    // Throws std::system_error when the platform refuses the thread.
    explicit HealthWatch(Clock::duration period);
    virtual ~HealthWatch();
    HealthWatch(const HealthWatch&) = delete;
    HealthWatch& operator=(const HealthWatch&) = delete;
    HealthWatch(HealthWatch&&) = delete;
    HealthWatch& operator=(HealthWatch&&) = delete;

    // Calls the check every period from now on; the number to unwatch it by.
    std::uint64_t watch(Check check);
    // Once this returns, the check is not running and is never called again.
    void unwatch(std::uint64_t number);

private:
    void runChecks(Clock::time_point now);

    std::mutex mutex;
    std::condition_variable checked; // a check returned
    std::map<std::uint64_t, std::shared_ptr<Check>> checks;
    std::uint64_t lastNumber = 0;
    std::uint64_t running = 0; // the check being called, 0 for none
    PeriodicWorker ticks;      // last: it calls on the members above
};
