// SPDX-License-Identifier: MIT
// The cleaning loop and the drive controller on a clock of the host's: the
// loop's pause and the back-off measured on a clock the test moves by hand,
// and a whole run on simulated time.

#include "CleaningController.h"
#include "CompletionSignal.h"
#include "DriveController.h"
#include "DustSensor.h"
#include "ManualClock.h"
#include "ObstacleSensor.h"
#include "RecordingCollaborators.h"
#include "RecordingDriveMotor.h"
#include "SimulatedClock.h"
#include "SweepingUnit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Each call of a call log with the clock's time when it came.
class ClockStamps {
public:
    ClockStamps(const std::shared_ptr<CallLog>& log, std::shared_ptr<AbstractClock> clock)
        : clock(std::move(clock)) {
        log->onCall = [this](const std::string& call) {
            const std::lock_guard<std::mutex> lock(mutex);
            stamps.push_back(call + " @" + std::to_string(this->clock->now().count()));
        };
    }

    std::vector<std::string> of(const std::string& prefix) const {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> found;
        std::copy_if(stamps.begin(), stamps.end(), std::back_inserter(found),
                     [&](const std::string& stamp) { return stamp.rfind(prefix, 0) == 0; });
        return found;
    }

    std::vector<std::string> last(std::size_t count) const {
        const std::lock_guard<std::mutex> lock(mutex);
        return {stamps.end() - static_cast<std::ptrdiff_t>(std::min(count, stamps.size())),
                stamps.end()};
    }

private:
    std::shared_ptr<AbstractClock> clock;
    mutable std::mutex mutex;
    std::vector<std::string> stamps;
};

class ManualClockLoop : public ::testing::Test {
protected:
    RecordingRig rig;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ClockStamps stamps{rig.log, clock};
    std::shared_ptr<CleaningController> controller = rig.makeController(clock);

    // Lets the loop end (a stop, then its pause) and waits for its last call.
    void TearDown() override {
        controller->stop();
        clock->release();
        EXPECT_TRUE(rig.log->waitFor("dust.turnOff", 1, 10s));
        EXPECT_TRUE(controller->waitUntilIdle(std::chrono::milliseconds::max()));
    }
};

TEST_F(ManualClockLoop, PausesOneSecondOfItsClockAfterEachIterationAndWindsDownAfterThePause) {
    controller->run();
    for (std::size_t pause = 1; pause <= 3; ++pause) {
        ASSERT_TRUE(clock->waitForPause(pause));
        clock->advance(1000ms);
    }
    ASSERT_TRUE(clock->waitForPause(4));
    clock->advance(400ms);
    controller->stop(); // during the fourth pause, 600 ms before its end
    clock->advance(600ms);
    ASSERT_TRUE(rig.log->waitFor("dust.turnOff", 1, 10s));
    ASSERT_TRUE(controller->waitUntilIdle(std::chrono::milliseconds::max()));

    EXPECT_EQ(clock->pauses(), std::vector<std::chrono::milliseconds>(4, 1000ms));
    EXPECT_EQ(
        stamps.of("obstacle.findObstacle"),
        (std::vector<std::string>{"obstacle.findObstacle @0", "obstacle.findObstacle @1000",
                                  "obstacle.findObstacle @2000", "obstacle.findObstacle @3000"}));
    EXPECT_EQ(stamps.last(3), (std::vector<std::string>{"sweeping.turnOff @4000",
                                                        "drive.stop @4000", "dust.turnOff @4000"}));
}

TEST_F(ManualClockLoop, WaitUntilIdleCountsItsTimeoutOnTheClock) {
    controller->run();
    ASSERT_TRUE(clock->waitForPause(1));
    auto waiting = std::async(std::launch::async, [this] {
        const bool idle = controller->waitUntilIdle(10min);
        return std::make_pair(idle, clock->now());
    });
    ASSERT_TRUE(clock->waitForWaiter());
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
    clock->advance(10min); // in real time, far less than ten minutes
    const bool returned = waiting.wait_for(10s) == std::future_status::ready;
    if (!returned) {
        controller->stop(); // so that the wait ends before the test does
        clock->release();
    }
    ASSERT_TRUE(returned);
    const auto [idle, at] = waiting.get();
    EXPECT_FALSE(idle);
    EXPECT_EQ(at, 10min);
    EXPECT_TRUE(controller->isCleaning());
}

// A drive motor whose calls carry the clock's time.
struct StampedMotor {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<RecordingDriveMotor> motor = std::make_shared<RecordingDriveMotor>();
    ClockStamps stamps{motor->callLog(), clock};
};

TEST(ManualClockDrive, BackOffReversesForTwoSecondsOfTheClock) {
    StampedMotor drive;
    DriveController controller(drive.motor, drive.clock);
    std::thread avoiding([&] { controller.avoid({1, 1, 0, 1}); });
    const bool paused = drive.clock->waitForPause(1);
    drive.clock->advance(2000ms);
    avoiding.join();
    ASSERT_TRUE(paused);
    EXPECT_EQ(drive.clock->pauses(), std::vector<std::chrono::milliseconds>{2000ms});
    EXPECT_EQ(drive.stamps.of("motor."),
              (std::vector<std::string>{"motor.moveBackward @0", "motor.stop @2000",
                                        "motor.rotateLeft @2000"}));
}

// The controller built from devices hands its clock to the drive controller
// it builds: the back-off and the loop's pause both come from it.
TEST(ManualClockDrive, TheControllerFromDevicesBacksOffOnItsClock) {
    StampedMotor drive;
    auto controller = std::make_shared<CleaningController>(
        drive.motor, std::make_shared<SweepingUnit>(nullptr), std::make_shared<DustSensor>(false),
        std::make_shared<ObstacleSensor>(ObstacleReading{1, 1, 0, 1}),
        CleaningController::Options{drive.clock});
    controller->turnOnDeviceComponents();
    controller->run();
    const bool backingOff = drive.clock->waitForPause(1);
    drive.clock->advance(2000ms);
    const bool loopPause = drive.clock->waitForPause(2);
    controller->stop();
    drive.clock->advance(1000ms);
    ASSERT_TRUE(controller->waitUntilIdle(10s));
    ASSERT_TRUE(backingOff && loopPause);
    EXPECT_EQ(drive.clock->pauses(), (std::vector<std::chrono::milliseconds>{2000ms, 1000ms}));
    EXPECT_EQ(drive.stamps.of("motor."),
              (std::vector<std::string>{"motor.stop @0", "motor.moveBackward @0",
                                        "motor.stop @2000", "motor.rotateLeft @2000",
                                        "motor.moveForward @2000", "motor.stop @3000"}));
}

// On simulated time the loop runs its iterations back to back.
class SimulatedTimeLoop : public ::testing::Test {
protected:
    RecordingRig rig;
    std::shared_ptr<SimulatedClock> clock = std::make_shared<SimulatedClock>();
    std::shared_ptr<CleaningController> controller = rig.makeController(clock);
    int readings = 0; // on the loop thread only

    void TearDown() override {
        controller->stop();
        EXPECT_TRUE(controller->waitUntilIdle(1h));
    }
};

TEST_F(SimulatedTimeLoop, AnHourOfIterationsTakesAnHourOfSimulatedTimeAndStopsByItself) {
    rig.obstacle->next = [this] {
        return ++readings > 3600 ? ObstacleReading{1, 1, 1, 1} : ObstacleReading{};
    };
    const auto start = std::chrono::steady_clock::now();
    controller->run();
    ASSERT_TRUE(controller->waitUntilIdle(2h));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(clock->elapsed(), 1h) << "one pause of a second after each of 3600 iterations";
    EXPECT_EQ(rig.log->count("drive.moveForward"), 3600U);
    EXPECT_EQ(rig.log->count("power.allTurnOff"), 1U);
    EXPECT_FALSE(controller->isCleaning());
    EXPECT_FALSE(controller->lastFailure());
}

TEST_F(SimulatedTimeLoop, AFailingDeviceEndsTheLoopAndIsKeptForTheHost) {
    rig.obstacle->next = [this] {
        if (++readings > 50) {
            throw std::runtime_error("sensor broken");
        }
        return ObstacleReading{};
    };
    controller->run();
    ASSERT_TRUE(controller->waitUntilIdle(1h));
    EXPECT_EQ(clock->elapsed(), 50s);
    ASSERT_TRUE(controller->lastFailure());
    EXPECT_FALSE(controller->isCleaning());
}

// Stops and restarts in quick succession, with the loops running back to
// back: each loop ends with its wind-down before the next makes a call.
TEST_F(SimulatedTimeLoop, EachRunAfterAStopBeginsOnceThePreviousLoopHasWoundDown) {
    const std::uint64_t host = threadSerial();
    for (int cycle = 0; cycle < 20; ++cycle) {
        const std::size_t moves = rig.log->count("drive.moveForward");
        controller->run();
        ASSERT_TRUE(rig.log->waitFor("drive.moveForward", moves + 1));
        controller->stop();
    }
    ASSERT_TRUE(controller->waitUntilIdle(1h));
    std::vector<CallLog::Entry> loopCalls;
    for (const CallLog::Entry& entry : rig.log->timed()) {
        if (entry.thread != host) {
            loopCalls.push_back(entry);
        }
    }
    std::vector<std::uint64_t> finished;
    for (std::size_t index = 0; index + 1 < loopCalls.size(); ++index) {
        if (loopCalls[index].thread == loopCalls[index + 1].thread) {
            continue;
        }
        EXPECT_EQ(loopCalls[index].call, "dust.turnOff") << "a loop ended without its wind-down";
        finished.push_back(loopCalls[index].thread);
        EXPECT_EQ(std::find(finished.begin(), finished.end(), loopCalls[index + 1].thread),
                  finished.end())
            << "a loop made calls after the next had begun";
    }
    // A run may retire its predecessor before that loop has begun, and then
    // only the later one cleans; most cycles clean, each after the last.
    EXPECT_GE(finished.size(), 1U);
    ASSERT_FALSE(loopCalls.empty());
    EXPECT_EQ(loopCalls.back().call, "dust.turnOff");
}

// Simulated time as the controller sees it, and what a waitUntilIdle() saw
// each time it looked: the readings the loop had made by then and the time.
class WatchedSimulatedClock : public AbstractClock {
public:
    std::chrono::milliseconds now() const override { return simulated.now(); }
    void sleepFor(std::chrono::milliseconds duration) override { simulated.sleepFor(duration); }
    bool sleepFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  std::chrono::milliseconds duration, const std::function<bool()>& woken) override {
        return simulated.sleepFor(lock, wake, duration, woken);
    }
    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                 std::chrono::milliseconds timeout, const std::function<bool()>& done) override {
        return simulated.waitFor(lock, changed, timeout, [&] {
            seenReadings = readings.load();
            seenAt = simulated.now().count();
            waiting.raise();
            return done();
        });
    }

    SimulatedClock simulated;
    std::atomic<int> readings{0}; // counted by the test's obstacle sensor
    CompletionSignal waiting;     // the wait has begun: its deadline is set
    std::atomic<int> seenReadings{-1};
    std::atomic<std::chrono::milliseconds::rep> seenAt{-1};
};

class SimulatedTimeWait : public ::testing::TestWithParam<int> {};

// The pause that carries the time exactly to the waiter's deadline holds the
// loop until the waiter has looked, so the wait ends with exactly as many
// iterations as its seconds, however the threads are scheduled. The loop's
// first reading waits for the wait to begin, so the deadline counts from the
// loop's start.
TEST_P(SimulatedTimeWait, ReturnsAfterExactlyAsManyIterationsAsItsSeconds) {
    const int seconds = GetParam();
    RecordingRig rig;
    auto clock = std::make_shared<WatchedSimulatedClock>();
    rig.obstacle->next = [&clock] {
        if (++clock->readings == 1) {
            clock->waiting.waitFor(10s);
        }
        return ObstacleReading{};
    };
    const std::shared_ptr<CleaningController> controller = rig.makeController(clock);
    controller->run();
    EXPECT_FALSE(controller->waitUntilIdle(std::chrono::seconds(seconds)));
    const int seen = clock->seenReadings;
    const auto seenAt = clock->seenAt.load();
    controller->stop();
    ASSERT_TRUE(controller->waitUntilIdle(1h));
    EXPECT_EQ(seen, seconds);
    EXPECT_EQ(seenAt, seconds * 1000);
}

INSTANTIATE_TEST_SUITE_P(Seconds, SimulatedTimeWait, ::testing::Values(1, 2, 5, 30),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "s";
                         });

double processCpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

TEST_F(SimulatedTimeLoop, WaitsInSimulatedSecondsAndStopsWithItsWindDownAfterWhichNoTimePasses) {
    controller->run();
    EXPECT_FALSE(controller->waitUntilIdle(5s));
    EXPECT_GE(clock->elapsed(), 5s);
    EXPECT_TRUE(controller->isCleaning());

    controller->stop();
    ASSERT_TRUE(controller->waitUntilIdle(5s)) << "the iteration under way, its pause, wind-down";
    const std::vector<std::string> calls = rig.log->snapshot();
    const auto stopAt = std::find(calls.begin(), calls.end(), "power.allTurnOff");
    ASSERT_NE(stopAt, calls.end());
    EXPECT_EQ(std::find(stopAt, calls.end(), "obstacle.findObstacle"), calls.end())
        << "an iteration began after the stop";
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"sweeping.turnOff", "drive.stop", "dust.turnOff"}));

    // Stopped, nothing pauses on the clock and no thread spins.
    const std::chrono::milliseconds stoppedAt = clock->elapsed();
    const double cpuBefore = processCpuSeconds();
    EXPECT_TRUE(controller->waitUntilIdle(std::chrono::milliseconds::max()));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(clock->elapsed(), stoppedAt);
    EXPECT_LT(processCpuSeconds() - cpuBefore, 0.2);
}

} // namespace
