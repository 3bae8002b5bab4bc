// SPDX-License-Identifier: MIT
// The clocks the loop and the drive controller pause on, and the refusal of
// an empty one.

#include "CleaningController.h"
#include "DriveController.h"
#include "Mocks.h"
#include "RealClock.h"
#include "RecordingCollaborators.h"
#include "RecordingDriveMotor.h"
#include "SimulatedClock.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Steady = std::chrono::steady_clock;

// Adds up the pauses as simulated time: 2000 + 1000 + 500 = 3500 ms. A pause whose condition
// already holds still counts in full, and its return value tells only whether the condition held.
TEST(SimulatedClock, EveryPauseAdvancesTheTimeAtOnce) {
    SimulatedClock clock;
    EXPECT_EQ(clock.now(), 0ms);
    const Steady::time_point start = Steady::now();
    clock.sleepFor(2000ms);
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_FALSE(clock.sleepFor(lock, wake, 1000ms, [] { return false; }));
    EXPECT_TRUE(clock.sleepFor(lock, wake, 500ms, [] { return true; }));
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_EQ(clock.now(), 3500ms);
    EXPECT_EQ(clock.elapsed(), 3500ms);
    // Measured on the real steady clock, so 3.5 simulated seconds must go by in under one real
    // second.
    EXPECT_LT(Steady::now() - start, 1s) << "a simulated pause blocked in real time";
    clock.sleepFor(-5ms);
    EXPECT_EQ(clock.elapsed(), 3500ms) << "a negative pause takes no time";
    // Adding the largest count to the 3500 ms already elapsed would overflow the signed value, so
    // the sum has to stop at the maximum.
    clock.sleepFor(std::chrono::milliseconds::max());
    EXPECT_EQ(clock.elapsed(), std::chrono::milliseconds::max()) << "the time must not overflow";
}

// A wait ends when its condition holds, or once other threads' pauses have
// carried the time past its timeout; the wait itself makes no time pass.
TEST(SimulatedClock, AWaitEndsWhenThePausesOfOthersHavePassedItsTimeout) {
    SimulatedClock clock;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    // Returns whether the condition held and how much simulated time the wait took. The start time
    // is read under the mutex that the pausing side also needs, so no pause can slip in between
    // that reading and the start of the wait.
    const auto waitOnce = [&](std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        const std::chrono::milliseconds from = clock.now();
        const bool result = clock.waitFor(lock, changed, timeout, [&] { return done; });
        return std::make_pair(result, clock.now() - from);
    };
    // Each pause notifies the condition variable it is given, as the loop's
    // pause does; the waiter may begin after some of them.
    const auto pauseUntilReady = [&](std::future<std::pair<bool, std::chrono::milliseconds>>& w) {
        // A limit in real time, so that a waiter that never returns ends this loop and fails the
        // assertion that follows it.
        const Steady::time_point giveUp = Steady::now() + 10s;
        while (w.wait_for(0s) != std::future_status::ready && Steady::now() < giveUp) {
            // Locked anew on each pass and released at its end, which gives the waiter a chance to
            // take the mutex back and return.
            std::unique_lock<std::mutex> lock(mutex);
            clock.sleepFor(lock, changed, 1000ms, [] { return false; });
        }
    };

    auto waiter = std::async(std::launch::async, waitOnce, 2500ms);
    pauseUntilReady(waiter);
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
    // The first value is what waitFor returned, so false means that the time ran out before the
    // condition held.
    const auto [timedOut, waited] = waiter.get();
    EXPECT_FALSE(timedOut);
    // With steps of 1000 ms the wait stands at 1000, then 2000, then 3000, the first value past
    // 2500. A further pause before the waiter has read the clock would make it 4000, so the exact
    // match also checks that the pausing side lets the waiter finish.
    EXPECT_EQ(waited, 3000ms) << "the first pause past 2.5 s must end the wait, and wait for it";

    // The clock already stands at 3000 ms or more, so a deadline computed as now plus the maximum
    // would overflow. The wait must last until the condition holds, whatever time the pause below
    // adds.
    auto unlimited = std::async(std::launch::async, waitOnce, std::chrono::milliseconds::max());
    {
        // The flag changes under the mutex, so the waiter cannot test it, find it false and then
        // miss the notification.
        std::unique_lock<std::mutex> lock(mutex);
        clock.sleepFor(lock, changed, 1000ms, [] { return false; });
        done = true;
    }
    changed.notify_all();
    ASSERT_EQ(unlimited.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(unlimited.get().first);
}

TEST(RealClock, PausesInRealTimeAndEndsAWaitEarlyWhenItsConditionHolds) {
    RealClock clock;
    const std::chrono::milliseconds before = clock.now();
    const Steady::time_point start = Steady::now();
    clock.sleepFor(50ms);
    EXPECT_GE(Steady::now() - start, 50ms);
    EXPECT_GE(clock.now() - before, 50ms);

    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
    // With the longest possible timeout, only the condition can end this pause in time. It may
    // start before or after the flag is set: a sleeper that comes late finds the condition already
    // true.
    auto sleeper = std::async(std::launch::async, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        return clock.sleepFor(lock, wake, std::chrono::milliseconds::max(), [&] { return woken; });
    });
    {
        const std::lock_guard<std::mutex> lock(mutex);
        woken = true;
    }
    wake.notify_all();
    ASSERT_EQ(sleeper.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(sleeper.get());

    std::unique_lock<std::mutex> lock(mutex);
    const Steady::time_point waitStart = Steady::now();
    // The condition never holds, so the wait must last its full 30 ms and answer false. Only a
    // lower bound is checked, since a busy machine may wake the thread later.
    EXPECT_FALSE(clock.waitFor(lock, wake, 30ms, [] { return false; }));
    EXPECT_GE(Steady::now() - waitStart, 30ms);
}

// Turns the outcome into text, so that a constructor that accepts its arguments shows up as a
// readable mismatch. Exceptions of other types pass through and fail the test by themselves.
std::string invalidArgumentMessage(const std::function<void()>& construct) {
    try {
        construct();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "no exception";
}

struct EmptyClockCase {
    friend void PrintTo(const EmptyClockCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    // Held as a function so that the constructor runs inside the test's try block and not while
    // the table of cases is being built.
    std::function<void()> construct;
    const char* message;
};

class EmptyClockTest : public ::testing::TestWithParam<EmptyClockCase> {};

TEST_P(EmptyClockTest, IsRefusedWithTheNameOfTheRefusingClass) {
    // The left side is a std::string, so the two texts are compared by content and not by pointer.
    EXPECT_EQ(invalidArgumentMessage(GetParam().construct), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Constructors, EmptyClockTest,
    ::testing::Values(
        EmptyClockCase{
            "DriveController",
            [] { DriveController controller(std::make_shared<RecordingDriveMotor>(), {}); },
            "DriveController: clock is null"},
        EmptyClockCase{
            "DriveControllerWithoutMotor",
            [] { DriveController controller(nullptr, std::make_shared<SimulatedClock>()); },
            "DriveController: motor is null"},
        EmptyClockCase{"CleaningControllerMain",
                       [] {
                           const RecordingRig rig;
                           const ClockedController controller(rig.collaborators(nullptr));
                       },
                       "CleaningController: clock is null"},
        EmptyClockCase{"CleaningControllerMainWithoutObstacleSensor",
                       [] {
                           const RecordingRig rig;
                           rvc_core::detail::CleaningCollaborators lacking =
                               rig.collaborators(nullptr);
                           // The clock is null here too, so the expected message also fixes the
                           // order of the checks: the missing sensor is reported before the
                           // missing clock.
                           lacking.obstacle_sensor = nullptr;
                           const ClockedController controller(lacking);
                       },
                       "CleaningController: obstacle_sensor is null"},
        EmptyClockCase{"CleaningControllerFromDevices",
                       [] {
                           // The null option travels on to the drive controller made for the
                           // motor, which is why the expected message names DriveController and
                           // not the class constructed here.
                           CleaningController controller(
                               std::make_shared<RecordingDriveMotor>(),
                               std::make_shared<::testing::NiceMock<MockCleaningUnit>>(),
                               std::make_shared<::testing::NiceMock<MockDustSensor>>(),
                               std::make_shared<::testing::NiceMock<MockObstacleSensor>>(),
                               CleaningController::Options{nullptr});
                       },
                       "DriveController: clock is null"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
