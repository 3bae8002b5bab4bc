#include "CleaningController.h"
#include "CompletionSignal.h"
#include "RVC.h"
#include "RecordingCollaborators.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAreArray;
using namespace std::chrono_literals;

namespace {

using Calls = std::vector<std::string>;

const Calls hostStopThenWindDown = {"power.allTurnOff", "sweeping.turnOff", "drive.stop",
                                    "dust.turnOff"};

// Raises a signal when the last copy of it is destroyed.
class RaisedOnDestruction {
public:
    explicit RaisedOnDestruction(std::shared_ptr<CompletionSignal> signal)
        : raiser(nullptr, [signal = std::move(signal)](void*) { signal->raise(); }) {}

private:
    std::shared_ptr<void> raiser;
};

Calls joined(Calls first, const Calls& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A controller on recording collaborators. Tear-down waits until no loop
// thread runs, so that no loop outlives its test; the collaborators then go
// with the last references on the test's thread.
class LoopTest : public ::testing::Test {
protected:
    RecordingRig rig;
    std::shared_ptr<CleaningController> controller = rig.makeController();

    void TearDown() override {
        if (controller) {
            EXPECT_TRUE(controller->waitUntilIdle(10s)) << "the loop thread did not end";
        }
        controller.reset();
        const std::weak_ptr<void> watch = rig.release();
        EXPECT_TRUE(watch.expired()) << "a loop thread still holds the collaborators";
    }

    // Reads `reading` once, then nothing but clear sides.
    void scriptFirstReading(const ObstacleReading& reading) {
        auto first = std::make_shared<bool>(true);
        rig.obstacle->next = [first, reading] {
            return std::exchange(*first, false) ? reading : ObstacleReading{};
        };
    }
};

struct IterationCase {
    friend void PrintTo(const IterationCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    ObstacleReading reading;
    bool dust;
    bool sweeperOn;
    Calls calls;
};

class IterationTest : public LoopTest, public ::testing::WithParamInterface<IterationCase> {};

// The host stops the controller from inside the iteration's last call, so the
// log holds exactly one iteration, the stop and the wind-down.
TEST_P(IterationTest, MakesItsCallsInOrderThenWindsDownAfterAHostStop) {
    const IterationCase& c = GetParam();
    scriptFirstReading(c.reading);
    rig.dust->answer = c.dust;
    rig.sweeping->answer = c.sweeperOn;
    const std::string last = c.calls.back();
    CleaningController* const host = controller.get();
    rig.log->onCall = [host, last, stopped = false](const std::string& call) mutable {
        if (call == last && !std::exchange(stopped, true)) {
            host->stop();
        }
    };

    controller->run();

    ASSERT_TRUE(rig.log->waitFor("dust.turnOff"));
    EXPECT_THAT(rig.log->snapshot(), ElementsAreArray(joined(c.calls, hostStopThenWindDown)));
    EXPECT_FALSE(controller->isCleaning());
}

const Calls clearIteration = {"obstacle.findObstacle", "dust.findDust", "sweeping.clean false",
                              "sweeping.isOn", "drive.moveForward"};

INSTANTIATE_TEST_SUITE_P(
    Readings, IterationTest,
    ::testing::Values(
        IterationCase{"FrontClearOthersBlocked", {0, 1, 1, 1}, false, true, clearIteration},
        IterationCase{"DustReachesTheSweeper",
                      {0, 0, 0, 0},
                      true,
                      true,
                      {"obstacle.findObstacle", "dust.findDust", "sweeping.clean true",
                       "sweeping.isOn", "drive.moveForward"}},
        IterationCase{
            "SweeperOffMeansNoForward",
            {0, 1, 0, 0},
            false,
            false,
            {"obstacle.findObstacle", "dust.findDust", "sweeping.clean false", "sweeping.isOn"}},
        IterationCase{"FrontBlockedIsAvoided",
                      {1, 0, 0, 0},
                      false,
                      true,
                      {"obstacle.findObstacle", "sweeping.turnOff", "drive.stop",
                       "drive.avoid 1 0 0 0", "sweeping.turnOn", "dust.findDust",
                       "sweeping.clean false", "sweeping.isOn", "drive.moveForward"}},
        IterationCase{"AnyNonZeroFrontCounts",
                      {-7, 2, 0, 0},
                      true,
                      true,
                      {"obstacle.findObstacle", "sweeping.turnOff", "drive.stop",
                       "drive.avoid -7 2 0 0", "sweeping.turnOn", "dust.findDust",
                       "sweeping.clean true", "sweeping.isOn", "drive.moveForward"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopTest, AllSidesBlockedStopsCleaningWithoutAvoidanceOrWindDown) {
    rig.obstacle->next = [] {
        return ObstacleReading{3, -1, 2, 9};
    };

    controller->run();

    ASSERT_TRUE(controller->waitUntilIdle(5s)) << "the loop did not stop by itself";
    EXPECT_THAT(rig.log->snapshot(),
                ElementsAreArray(Calls{"obstacle.findObstacle", "sweeping.turnOff", "drive.stop",
                                       "power.allTurnOff"}));
}

TEST_F(LoopTest, SelfStopClearsTheCleaningFlag) {
    rig.obstacle->next = [] {
        return ObstacleReading{1, 1, 1, 1};
    };
    controller->run();
    ASSERT_TRUE(controller->waitUntilIdle(5s));
    EXPECT_FALSE(controller->isCleaning());
}

TEST_F(LoopTest, HostStopTakesEffectAfterTheIterationAndItsSleep) {
    CompletionSignal iterationDone;
    rig.log->onCall = [&iterationDone](const std::string& call) {
        if (call == "drive.moveForward") {
            iterationDone.raise();
        }
    };
    controller->run();
    ASSERT_TRUE(iterationDone.waitFor(5s));
    const auto stoppedAt = std::chrono::steady_clock::now();

    controller->stop();
    EXPECT_FALSE(controller->isCleaning()) << "the flag clears before the loop winds down";

    ASSERT_TRUE(rig.log->waitFor("dust.turnOff"));
    EXPECT_GE(std::chrono::steady_clock::now() - stoppedAt, 700ms);
    EXPECT_THAT(rig.log->snapshot(),
                ElementsAreArray(joined(clearIteration, hostStopThenWindDown)));
}

TEST_F(LoopTest, SecondRunWhileCleaningStartsNoSecondLoop) {
    controller->run();
    controller->run();
    ASSERT_TRUE(rig.log->waitFor("obstacle.findObstacle", 2));
    controller->stop();
    ASSERT_TRUE(rig.log->waitFor("dust.turnOff"));

    const Calls calls = rig.log->snapshot();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "obstacle.findObstacle"), 2);
    EXPECT_TRUE(rig.log->loopsTookTurns());
}

TEST_F(LoopTest, StopOnAnIdleControllerSwitchesComponentsOffOnce) {
    controller->stop();
    EXPECT_THAT(rig.log->snapshot(), ElementsAreArray(Calls{"power.allTurnOff"}));
    EXPECT_FALSE(controller->isCleaning());
}

TEST_F(LoopTest, ACollaboratorThatThrowsEndsCleaningLikeStop) {
    rig.obstacle->failing = true;
    controller->run();

    ASSERT_TRUE(controller->waitUntilIdle(5s));
    EXPECT_FALSE(controller->isCleaning());
    EXPECT_THAT(rig.log->snapshot(),
                ElementsAreArray(Calls{"obstacle.findObstacle", "power.allTurnOff"}))
        << "components off, flag cleared, no wind-down";

    rig.obstacle->failing = false; // the controller can clean again
    controller->run();
    EXPECT_TRUE(rig.log->waitFor("drive.moveForward"));
    controller->stop();
}

// Stop and run again while the previous loop still sleeps, many times over,
// with the components switched off and on in between as a power cycle does.
TEST_F(LoopTest, RapidStopAndRunNeverRunTwoLoopsOrWindDownOverANewRun) {
    controller->run();
    ASSERT_TRUE(rig.log->waitFor("obstacle.findObstacle"));
    for (int cycle = 0; cycle < 50; ++cycle) {
        controller->stop();
        controller->turnOffDeviceComponents();
        controller->turnOnDeviceComponents();
        controller->run();
    }
    ASSERT_TRUE(controller->isCleaning());
    const auto before = rig.log->snapshot();
    const auto finds =
        static_cast<std::size_t>(std::count(before.begin(), before.end(), "obstacle.findObstacle"));
    ASSERT_TRUE(rig.log->waitFor("obstacle.findObstacle", finds + 2)) << "the new loop runs";
    controller->stop();
    ASSERT_TRUE(rig.log->waitFor("dust.turnOff"));

    EXPECT_TRUE(rig.log->loopsTookTurns());
    bool componentsOn = false;
    for (const auto& call : rig.log->snapshot()) {
        componentsOn = call == "power.allTurnOn" || (componentsOn && call != "power.allTurnOff");
        EXPECT_FALSE(componentsOn && call == "dust.turnOff")
            << "a wind-down switched off what a new run had switched on";
    }
}

// What a loop that the host has stopped does when the host moves on before
// the loop's sleep is over.
enum class HostCall { stop, powerCycle, run };

struct RetirementCase {
    friend void PrintTo(const RetirementCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::vector<HostCall> calls;
    // The loops' calls after the first iteration, up to the next loop's first
    // reading; the host's own power-manager calls left out.
    Calls loopCalls;
};

class HostCallTest : public LoopTest {
protected:
    void call(HostCall host) {
        switch (host) {
        case HostCall::stop:
            controller->stop();
            break;
        case HostCall::powerCycle:
            controller->turnOffDeviceComponents();
            controller->turnOnDeviceComponents();
            break;
        case HostCall::run:
            controller->run();
            break;
        }
    }
};

class RetirementTest : public HostCallTest, public ::testing::WithParamInterface<RetirementCase> {
protected:
    // Members, so that they outlive the loops, which tear-down waits for.
    CompletionSignal firstIteration;
    CompletionSignal secondReading;

    Calls loopCallsFrom(std::size_t first) const {
        const Calls calls = rig.log->snapshot();
        Calls result;
        for (auto call = calls.begin() + static_cast<std::ptrdiff_t>(first); call != calls.end();
             ++call) {
            if (call->rfind("power.", 0) == 0) {
                continue;
            }
            result.push_back(*call);
            if (*call == "obstacle.findObstacle") {
                break;
            }
        }
        return result;
    }
};

// The old loop is woken from its sleep: it is done (and the new loop has taken
// its first reading) within a fraction of the second it would have slept.
TEST_P(RetirementTest, TheRetiredLoopEndsAtOnceAndStopsTheDrive) {
    const RetirementCase& c = GetParam();
    rig.log->onCall = [&, readings = 0](const std::string& call) mutable {
        if (call == "drive.moveForward") {
            firstIteration.raise();
        } else if (call == "obstacle.findObstacle" && ++readings == 2) {
            secondReading.raise();
        }
    };
    controller->run();
    ASSERT_TRUE(firstIteration.waitFor(5s));
    // Lets the loop reach its sleep, which only the host's next call may cut
    // short; too short a pause would weaken the test, never fail it.
    std::this_thread::sleep_for(200ms);
    const std::size_t before = rig.log->snapshot().size();

    const auto start = std::chrono::steady_clock::now();
    for (const HostCall host : c.calls) {
        call(host);
    }
    const bool newRun = c.calls.back() == HostCall::run;
    ASSERT_TRUE(newRun ? secondReading.waitFor(5s) : controller->waitUntilIdle(5s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);

    EXPECT_LT(took.count(), 500) << "ms: the old loop slept out its second";
    EXPECT_THAT(loopCallsFrom(before), ElementsAreArray(c.loopCalls));
    EXPECT_TRUE(rig.log->loopsTookTurns());
    controller->stop();
}

INSTANTIATE_TEST_SUITE_P(
    HostMovesOn, RetirementTest,
    ::testing::Values(RetirementCase{"RunRightAfterStopWindsTheOldLoopDownFirst",
                                     {HostCall::stop, HostCall::run},
                                     {"sweeping.turnOff", "drive.stop", "dust.turnOff",
                                      "obstacle.findObstacle"}},
                      RetirementCase{"PowerCycleAfterStopKeepsTheComponentsOnButStopsTheDrive",
                                     {HostCall::stop, HostCall::powerCycle},
                                     {"drive.stop"}},
                      RetirementCase{"PowerCycleAndRunAfterStopStopTheDriveBeforeTheNewLoop",
                                     {HostCall::stop, HostCall::powerCycle, HostCall::run},
                                     {"drive.stop", "obstacle.findObstacle"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A loop that the host retires while its device call is under way, and whose
// device then throws: the newer run or switch-on owns the cleaning flag and
// the components, so the old loop only ends.
struct RetiredFailureCase {
    friend void PrintTo(const RetiredFailureCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::vector<HostCall> calls;
};

class RetiredFailureTest : public HostCallTest,
                           public ::testing::WithParamInterface<RetiredFailureCase> {
protected:
    CompletionSignal secondReadingBegun;
    CompletionSignal hostMovedOn;
};

TEST_P(RetiredFailureTest, TheRetiredLoopOnlyEnds) {
    const RetiredFailureCase& c = GetParam();
    // The loops take turns, so the count has one user at a time.
    rig.obstacle->next = [this, readings = 0]() mutable {
        if (++readings == 2) {
            secondReadingBegun.raise();
            static_cast<void>(hostMovedOn.waitFor(5s));
            throw std::runtime_error("sensor broken");
        }
        return ObstacleReading{};
    };
    controller->run();
    ASSERT_TRUE(secondReadingBegun.waitFor(5s));
    for (const HostCall host : c.calls) {
        call(host);
    }
    const bool newRun = c.calls.back() == HostCall::run;
    const std::size_t before = rig.log->snapshot().size();
    const std::size_t readingsBefore = rig.log->count("obstacle.findObstacle");
    hostMovedOn.raise();

    if (newRun) {
        EXPECT_TRUE(rig.log->waitFor("obstacle.findObstacle", readingsBefore + 2))
            << "the new loop does not iterate";
    } else {
        ASSERT_TRUE(controller->waitUntilIdle(5s));
    }
    EXPECT_EQ(controller->isCleaning(), newRun);
    const Calls calls = rig.log->snapshot();
    const Calls after(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
    for (const char* const undoing : {"power.allTurnOff", "sweeping.turnOff", "dust.turnOff"}) {
        EXPECT_EQ(std::count(after.begin(), after.end(), undoing), 0)
            << undoing << " after the host moved on";
    }
    EXPECT_TRUE(rig.log->loopsTookTurns());
    controller->stop();
}

INSTANTIATE_TEST_SUITE_P(
    HostMovesOn, RetiredFailureTest,
    ::testing::Values(RetiredFailureCase{"StopAndRun", {HostCall::stop, HostCall::run}},
                      RetiredFailureCase{"StopAndPowerCycle",
                                         {HostCall::stop, HostCall::powerCycle}},
                      RetiredFailureCase{"StopPowerCycleAndRun",
                                         {HostCall::stop, HostCall::powerCycle, HostCall::run}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopTest, RobotAndControllerMayBeDestroyedWhileCleaning) {
    CompletionSignal firstIteration;
    rig.log->onCall = [&firstIteration](const std::string& call) {
        if (call == "drive.moveForward") {
            firstIteration.raise();
        }
    };
    auto calls = std::make_shared<int>(0);
    // Raised when the obstacle sensor, and with it this script, is destroyed.
    const auto released = std::make_shared<CompletionSignal>();
    rig.obstacle->next = [calls, guard = RaisedOnDestruction(released)] {
        // Clear twice, then boxed in: the orphaned loop stops by itself.
        return ++*calls > 2 ? ObstacleReading{1, 1, 1, 1} : ObstacleReading{};
    };
    {
        RVC robot(controller);
        robot.powerOn();
        robot.startCleaning();
        ASSERT_TRUE(firstIteration.waitFor(5s));
    }
    controller.reset(); // the loop keeps running on what it shares

    ASSERT_TRUE(rig.log->waitFor("power.allTurnOff", 1, 10s));
    static_cast<void>(rig.release());
    EXPECT_TRUE(released->waitFor(5s)) << "the loop thread did not let go of the devices";
}

} // namespace
