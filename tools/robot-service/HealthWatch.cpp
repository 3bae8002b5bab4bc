#include "HealthWatch.h"

#include <utility>

HealthWatch::HealthWatch(Clock::duration period)
    : ticks(period, [this] {
          runChecks(Clock::now());
          return PeriodicWorker::Next::afterPeriod;
      }) {}

HealthWatch::~HealthWatch() = default;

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

// Calls each check without the lock, so that a check (and the listener it
// may call) never holds up watch() or another robot's unwatch().
void HealthWatch::runChecks(Clock::time_point now) {
    std::unique_lock<std::mutex> lock(mutex);
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Check>>> due(checks.begin(), checks.end());
    for (auto& [number, check] : due) {
        if (ticks.stopRequested()) {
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
