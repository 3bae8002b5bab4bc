#include "CleaningController.h"
#include "RVC.h"
#include "RecordingCollaborators.h"
#include "Signal.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAreArray;
using namespace std::chrono_literals;

namespace {

using Calls = std::vector<std::string>;

const Calls hostStopThenWindDown = {"power.allTurnOff", "sweeping.turnOff", "drive.stop",
                                    "dust.turnOff"};

Calls joined(Calls first, const Calls& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A controller on recording collaborators. Tear-down releases everything and
// waits until the loop thread has let go as well, so that no loop outlives
// its test.
class LoopTest : public ::testing::Test {
protected:
    RecordingRig rig;
    std::shared_ptr<CleaningController> controller = rig.makeController();

    void TearDown() override {
        controller.reset();
        const std::weak_ptr<void> watch = rig.release();
        EXPECT_TRUE(eventually([&] { return watch.expired(); }, 10s))
            << "the loop thread did not end";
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

const Calls clearIteration = {"obstacle.findObstacle", "dust.findDust", "sweeping.clean(false)",
                              "sweeping.isOn", "drive.moveForward"};

INSTANTIATE_TEST_SUITE_P(
    Readings, IterationTest,
    ::testing::Values(
        IterationCase{"FrontClearOthersBlocked", {0, 1, 1, 1}, false, true, clearIteration},
        IterationCase{"DustReachesTheSweeper",
                      {0, 0, 0, 0},
                      true,
                      true,
                      {"obstacle.findObstacle", "dust.findDust", "sweeping.clean(true)",
                       "sweeping.isOn", "drive.moveForward"}},
        IterationCase{
            "SweeperOffMeansNoForward",
            {0, 1, 0, 0},
            false,
            false,
            {"obstacle.findObstacle", "dust.findDust", "sweeping.clean(false)", "sweeping.isOn"}},
        IterationCase{"FrontBlockedIsAvoided",
                      {1, 0, 0, 0},
                      false,
                      true,
                      {"obstacle.findObstacle", "sweeping.turnOff", "drive.stop",
                       "drive.avoid 1 0 0 0", "sweeping.turnOn", "dust.findDust",
                       "sweeping.clean(false)", "sweeping.isOn", "drive.moveForward"}},
        IterationCase{"AnyNonZeroFrontCounts",
                      {-7, 2, 0, 0},
                      true,
                      true,
                      {"obstacle.findObstacle", "sweeping.turnOff", "drive.stop",
                       "drive.avoid -7 2 0 0", "sweeping.turnOn", "dust.findDust",
                       "sweeping.clean(true)", "sweeping.isOn", "drive.moveForward"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopTest, AllSidesBlockedStopsCleaningWithoutAvoidanceOrWindDown) {
    rig.obstacle->next = [] {
        return ObstacleReading{3, -1, 2, 9};
    };

    controller->run();

    ASSERT_TRUE(rig.log->waitFor("power.allTurnOff"));
    controller.reset();
    const std::weak_ptr<void> watch = rig.release();
    ASSERT_TRUE(eventually([&] { return watch.expired(); })) << "the loop thread did not end";
    EXPECT_THAT(rig.log->snapshot(),
                ElementsAreArray(Calls{"obstacle.findObstacle", "sweeping.turnOff", "drive.stop",
                                       "power.allTurnOff"}));
}

TEST_F(LoopTest, SelfStopClearsTheCleaningFlag) {
    rig.obstacle->next = [] {
        return ObstacleReading{1, 1, 1, 1};
    };
    controller->run();
    ASSERT_TRUE(rig.log->waitFor("power.allTurnOff"));
    EXPECT_TRUE(eventually([&] { return !controller->isCleaning(); }));
}

TEST_F(LoopTest, HostStopTakesEffectAfterTheIterationAndItsSleep) {
    Signal iterationDone;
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

    ASSERT_TRUE(rig.log->waitFor("power.allTurnOff"));
    EXPECT_TRUE(eventually([&] { return !controller->isCleaning(); }));
    EXPECT_THAT(rig.log->snapshot(),
                ElementsAreArray(Calls{"obstacle.findObstacle", "power.allTurnOff"}));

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

TEST_F(LoopTest, RobotAndControllerMayBeDestroyedWhileCleaning) {
    Signal firstIteration;
    rig.log->onCall = [&firstIteration](const std::string& call) {
        if (call == "drive.moveForward") {
            firstIteration.raise();
        }
    };
    auto calls = std::make_shared<int>(0);
    rig.obstacle->next = [calls] {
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
    const std::weak_ptr<void> watch = rig.release();
    EXPECT_TRUE(eventually([&] { return watch.expired(); })) << "the loop thread did not end";
}

} // namespace
