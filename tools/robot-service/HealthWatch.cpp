#include "HealthWatch.h"

#include <utility>

HealthWatch::HealthWatch(Clock::duration period)
    : period(period), thread(&HealthWatch::tick, this) {}

HealthWatch::~HealthWatch() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

std::uint64_t HealthWatch::watch(Check check) {
    auto shared = std::make_shared<Check>(std::move(check));
    const std::lock_guard<std::mutex> lock(mutex);
    checks.emplace(++lastNumber, std::move(shared));
    return lastNumber;
}

void HealthWatch::unwatch(std::uint64_t number) {
    std::unique_lock<std::mutex> lock(mutex);
    checks.erase(number);
    checked.wait(lock, [&] { return running != number; });
}

void HealthWatch::tick() noexcept {
    try {
        std::unique_lock<std::mutex> lock(mutex);
        Clock::time_point next = Clock::now() + period;
        while (!wake.wait_until(lock, next, [this] { return stopping; })) {
            const Clock::time_point now = Clock::now();
            runChecks(lock, now);
            next = now + period;
        }
    } catch (...) {
        // Out of memory for the list of checks: the robots go unwatched.
    }
}

// Calls each check without the lock, so that a check (and the listener it
// may call) never holds up watch() or another robot's unwatch().
void HealthWatch::runChecks(std::unique_lock<std::mutex>& lock, Clock::time_point now) {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Check>>> due(checks.begin(), checks.end());
    for (auto& [number, check] : due) {
        if (stopping) {
            return;
        }
        if (checks.count(number) == 0) {
            continue; // unwatched meanwhile
        }
        running = number;
        lock.unlock();
        try {
            (*check)(now);
        } catch (...) {
            // A check that fails is tried again at the next tick.
        }
        lock.lock();
        running = 0;
        checked.notify_all();
    }
}
