// SPDX-License-Identifier: MIT
#include "SimulatedClock.h"

#include "ClockDeadline.h"

#include <algorithm>

using rvc_core::detail::saturatedSum;

std::chrono::milliseconds SimulatedClock::now() const {
    return std::chrono::milliseconds(passed.load());
}

std::chrono::milliseconds SimulatedClock::elapsed() const {
    return now();
}

void SimulatedClock::advance(std::chrono::milliseconds duration) {
    auto before = passed.load();
    while (!passed.compare_exchange_weak(
        before, saturatedSum(std::chrono::milliseconds(before), duration).count())) {
    }
}

void SimulatedClock::sleepFor(std::chrono::milliseconds duration) {
    advance(duration);
}

bool SimulatedClock::sleepFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                              std::chrono::milliseconds duration,
                              const std::function<bool()>& woken) {
    advance(duration);
    // Waiters test the time again: their timeout may have passed now.
    wake.notify_all();
    letDueWaitersSeeTheTime(lock);
    return woken();
}

// Lets go of the caller's lock until every wait whose timeout has come has
// ended, notifying each again now and then: a waiter on another condition
// variable than the pause's may have missed the first notification.
void SimulatedClock::letDueWaitersSeeTheTime(std::unique_lock<std::mutex>& callerLock) {
    constexpr auto renotifyAfter = std::chrono::milliseconds(1);
    const auto anyDue = [this] {
        return std::any_of(waiters.begin(), waiters.end(),
                           [this](const Waiter* waiter) { return waiter->deadline <= now(); });
    };
    std::unique_lock<std::mutex> lock(waitersMutex);
    if (!anyDue()) {
        return;
    }
    callerLock.unlock();
    while (anyDue()) {
        for (const Waiter* waiter : waiters) {
            waiter->changed->notify_all();
        }
        waiterLeft.wait_for(lock, renotifyAfter);
    }
    lock.unlock();
    callerLock.lock();
}

bool SimulatedClock::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                             std::chrono::milliseconds timeout, const std::function<bool()>& done) {
    Waiter waiter{saturatedSum(now(), timeout), &changed};
    const bool limited = waiter.deadline < std::chrono::milliseconds::max();
    {
        const std::lock_guard<std::mutex> registering(waitersMutex);
        waiters.push_back(&waiter);
    }
    changed.wait(lock, [&] { return done() || (limited && now() >= waiter.deadline); });
    {
        const std::lock_guard<std::mutex> leaving(waitersMutex);
        waiters.erase(std::find(waiters.begin(), waiters.end(), &waiter));
    }
    waiterLeft.notify_all();
    return done();
}
