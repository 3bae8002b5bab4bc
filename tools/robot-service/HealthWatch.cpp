#include "HealthWatch.h"

#include <utility>

namespace {

constexpr auto sharedPeriod = std::chrono::milliseconds(250);

} // namespace

std::shared_ptr<HealthWatch> HealthWatch::shared() {
    static std::mutex guard;
    static std::weak_ptr<HealthWatch> current;
    const std::lock_guard<std::mutex> lock(guard);
    std::shared_ptr<HealthWatch> watch = current.lock();
    if (!watch) {
        watch = std::make_shared<HealthWatch>(sharedPeriod);
        current = watch;
    }
    return watch;
}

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
    const std::lock_guard<std::mutex> lock(mutex);
    checks.emplace(++lastNumber, std::move(check));
    return lastNumber;
}

void HealthWatch::unwatch(std::uint64_t number) {
    // The checks run under the lock, so none is running once it is taken.
    const std::lock_guard<std::mutex> lock(mutex);
    checks.erase(number);
}

void HealthWatch::tick() noexcept {
    std::unique_lock<std::mutex> lock(mutex);
    Clock::time_point next = Clock::now() + period;
    while (!wake.wait_until(lock, next, [this] { return stopping; })) {
        const Clock::time_point now = Clock::now();
        for (const auto& [number, check] : checks) {
            try {
                check(now);
            } catch (...) {
                // A check that fails is tried again at the next tick.
            }
        }
        next = now + period;
    }
}
