#include "CompletionSignal.h"
#include "ConcurrencyGauge.h"
#include "HealthWatch.h"
#include "SerialQueue.h"
#include "SharedWorkers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, RunsItsTasksOneAtATimeInOrderAndDrainsBeforeItGoes) {
    const auto workers = std::make_shared<SharedWorkers>(1000ms);
    ConcurrencyGauge gauge;
    std::mutex mutex;
    std::vector<int> order;
    {
        SerialQueue queue(workers);
        for (int task = 0; task < 200; ++task) {
            queue.post([&, task] {
                const ConcurrencyGauge::Inside inside(gauge);
                std::this_thread::yield();
                const std::lock_guard<std::mutex> lock(mutex);
                order.push_back(task);
            });
        }
    }
    ASSERT_EQ(order.size(), 200U);
    for (int task = 0; task < 200; ++task) {
        EXPECT_EQ(order[static_cast<std::size_t>(task)], task);
    }
    EXPECT_EQ(gauge.mostAtOnce(), 1);
}

TEST(SerialQueue, NeverWaitsForAnotherQueuesBlockedTask) {
    const auto workers = std::make_shared<SharedWorkers>(1000ms);
    CompletionSignal release;
    CompletionSignal otherRan;
    SerialQueue blocked(workers);
    SerialQueue other(workers);
    blocked.post([&] { release.waitFor(10s); });
    blocked.post([&] { release.waitFor(10s); });
    other.post([&] { otherRan.raise(); });
    EXPECT_TRUE(otherRan.waitFor(1s));
    release.raise();
}

TEST(SharedWorkers, GrowWhileTasksBlockAndShrinkWhenIdle) {
    const auto workers = std::make_shared<SharedWorkers>(200ms);
    CompletionSignal release;
    std::atomic<int> started{0};
    CompletionSignal allStarted;
    for (int task = 0; task < 8; ++task) {
        workers->post([&] {
            if (++started == 8) {
                allStarted.raise();
            }
            release.waitFor(10s);
        });
    }
    ASSERT_TRUE(allStarted.waitFor(5s)) << "a task waited for another";
    EXPECT_EQ(workers->threadCount(), 8U);
    release.raise();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (workers->threadCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(workers->threadCount(), 0U);
}

} // namespace

namespace {

// Counts its calls and lets a waiter wait for a number of them.
class CountedCheck {
public:
    void called() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++calls;
        }
        changed.notify_all();
    }
    bool waitFor(int count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return calls >= count; });
    }
    int count() {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
};

TEST(HealthWatch, UnwatchWaitsForTheCheckUnderWayAndEndsItsCalls) {
    CountedCheck unwatched;
    CountedCheck marker;
    CompletionSignal release;
    HealthWatch watch(10ms); // goes first, with the checks that use the above
    const std::uint64_t number = watch.watch([&](HealthWatch::Clock::time_point) {
        unwatched.called();
        release.waitFor(10s);
    });
    watch.watch([&](HealthWatch::Clock::time_point) { marker.called(); });
    ASSERT_TRUE(unwatched.waitFor(1, 5s));

    CompletionSignal unwatchReturned;
    std::thread unwatching([&] {
        watch.unwatch(number);
        unwatchReturned.raise();
    });
    EXPECT_FALSE(unwatchReturned.waitFor(200ms)) << "unwatch returned while its check ran";
    release.raise();
    EXPECT_TRUE(unwatchReturned.waitFor(5s));
    unwatching.join();

    const int callsAtUnwatch = unwatched.count();
    const int markerNow = marker.count();
    ASSERT_TRUE(marker.waitFor(markerNow + 3, 5s)); // three more ticks
    EXPECT_EQ(unwatched.count(), callsAtUnwatch);
}

} // namespace
