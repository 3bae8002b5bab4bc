// SPDX-License-Identifier: MIT
#include "DemoTime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The cleaning loop's pause after each iteration, as the loop takes it.
bool loopPause(AbstractClock& clock, std::mutex& mutex, std::condition_variable& wake) {
    std::unique_lock<std::mutex> lock(mutex);
    return clock.sleepFor(lock, wake, 1000ms, [] { return false; });
}

TEST(DemoTime, OnSimulatedTimeTheLoopHaltsAtTheEndUntilReleased) {
    std::atomic<int> ends{0};
    DemoTime time(true, 3s, [&ends] { ++ends; });
    const std::shared_ptr<AbstractClock> clock = time.robotClock();
    ASSERT_TRUE(clock);
    time.begin();
    std::mutex mutex;
    std::condition_variable wake;
    loopPause(*clock, mutex, wake);
    loopPause(*clock, mutex, wake);
    clock->sleepFor(500ms); // a back-off on the way
    EXPECT_EQ(time.elapsedSeconds(), 2);
    EXPECT_FALSE(time.isUp());

    auto third = std::async(std::launch::async, [&] { return loopPause(*clock, mutex, wake); });
    // Halted: the third pause would pass the end, so it ends there and waits.
    EXPECT_EQ(third.wait_for(200ms), std::future_status::timeout);
    EXPECT_TRUE(time.isUp());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(clock->now(), 3000ms) << "exactly the run's length";
    EXPECT_EQ(time.elapsedSeconds(), 3);
    {
        // The loop's own lock is free meanwhile: a stop or a run goes ahead.
        const std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock());
    }
    time.release();
    EXPECT_EQ(third.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(ends, 1);
}

TEST(DemoTime, OnTheWallClockTheRobotKeepsTheRealClock) {
    DemoTime time(false, 1s, [] { FAIL() << "no end to tell"; });
    EXPECT_FALSE(time.robotClock());
    time.begin();
    EXPECT_FALSE(time.isUp());
    EXPECT_LE(time.wallDeadline() - std::chrono::steady_clock::now(), 1s);
    time.release(); // nothing to release
}

} // namespace
