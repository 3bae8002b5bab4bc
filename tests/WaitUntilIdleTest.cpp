// CleaningController::waitUntilIdle: a host learns when no loop thread of the
// controller runs any more.

#include "CleaningController.h"
#include "CompletionSignal.h"
#include "RecordingCollaborators.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

long long millisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::size_t countOf(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

// A controller on recording collaborators; the first loop iteration raises
// a signal. Tear-down checks that nothing outlives the test.
class WaitTest : public ::testing::Test {
protected:
    RecordingRig rig;
    std::shared_ptr<CleaningController> controller = rig.makeController();
    CompletionSignal firstIteration;

    void SetUp() override {
        rig.log->onCall = [this](const std::string& call) {
            if (call == "drive.moveForward") {
                firstIteration.raise();
            }
        };
    }

    void TearDown() override {
        if (controller) {
            EXPECT_TRUE(controller->waitUntilIdle(10s));
        }
        controller.reset();
        const std::weak_ptr<void> watch = rig.release();
        EXPECT_TRUE(watch.expired()) << "a loop thread still holds the collaborators";
    }
};

// How the loop comes to its end, and the call the wait must have seen last.
struct EndCase {
    friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::function<void(RecordingRig&)> script; // before run()
    bool run;
    bool hostStopsAfterFirstIteration;
    std::vector<std::string> lastCalls; // the log ends with these when the wait returns
};

class EndTest : public WaitTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTest, ReturnsTrueOnceTheLoopHasMadeItsLastCall) {
    const EndCase& c = GetParam();
    c.script(rig);
    if (c.run) {
        controller->run();
    }
    if (c.hostStopsAfterFirstIteration) {
        ASSERT_TRUE(firstIteration.waitFor(5s));
        controller->stop();
    }

    const auto start = Clock::now();
    ASSERT_TRUE(controller->waitUntilIdle(5s));
    const long long took = millisecondsSince(start);

    EXPECT_FALSE(controller->isCleaning());
    const auto calls = rig.log->snapshot();
    ASSERT_GE(calls.size(), c.lastCalls.size());
    EXPECT_TRUE(std::equal(c.lastCalls.rbegin(), c.lastCalls.rend(), calls.rbegin()))
        << "the wait returned before the loop's last call";
    // After a host stop the loop finishes its sleep first; otherwise nothing
    // keeps it.
    EXPECT_LT(took, c.hostStopsAfterFirstIteration ? 1500 : 500) << "ms";
}

const auto clearWay = [](RecordingRig&) {
};

INSTANTIATE_TEST_SUITE_P(
    Ends, EndTest,
    ::testing::Values(
        EndCase{"NeverStarted", clearWay, false, false, {}},
        EndCase{
            "HostStop", clearWay, true, true, {"sweeping.turnOff", "drive.stop", "dust.turnOff"}},
        EndCase{"AllSidesBlocked",
                [](RecordingRig& rig) {
                    rig.obstacle->next = [] {
                        return ObstacleReading{1, 1, 1, 1};
                    };
                },
                true,
                false,
                {"sweeping.turnOff", "drive.stop", "power.allTurnOff"}},
        EndCase{"CollaboratorFails",
                [](RecordingRig& rig) { rig.obstacle->failing = true; },
                true,
                false,
                {"obstacle.findObstacle", "power.allTurnOff"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaitTest, WhileCleaningItTimesOutAndChangesNothing) {
    controller->run();
    ASSERT_TRUE(firstIteration.waitFor(5s));

    const auto start = Clock::now();
    EXPECT_FALSE(controller->waitUntilIdle(300ms));
    EXPECT_GE(millisecondsSince(start), 300);

    EXPECT_TRUE(controller->isCleaning());
    EXPECT_TRUE(rig.log->waitFor("obstacle.findObstacle", 2)) << "the loop goes on";
    EXPECT_EQ(countOf(rig.log->snapshot(), "power.allTurnOff"), 0U);
    controller->stop();
}

TEST_F(WaitTest, ControllerDestroyedRightAfterReleasesEverythingOnTheCallersThread) {
    controller->run();
    ASSERT_TRUE(firstIteration.waitFor(5s));
    controller->stop();
    ASSERT_TRUE(controller->waitUntilIdle(5s));

    controller.reset();
    const std::weak_ptr<void> watch = rig.release();
    EXPECT_TRUE(watch.expired()) << "the loop thread still shares the collaborators";
}

TEST_F(WaitTest, WithoutALimitItWaitsUntilTheLoopStopsByItself) {
    auto passes = std::make_shared<int>(0);
    rig.obstacle->next = [passes] {
        return ++*passes > 2 ? ObstacleReading{1, 1, 1, 1} : ObstacleReading{};
    };
    controller->run();

    EXPECT_TRUE(controller->waitUntilIdle(std::chrono::milliseconds::max()));
    EXPECT_EQ(countOf(rig.log->snapshot(), "obstacle.findObstacle"), 3U);
}

TEST_F(WaitTest, AnotherThreadMayWaitForTheHostsStop) {
    controller->run();
    ASSERT_TRUE(firstIteration.waitFor(5s));
    bool idle = false;
    std::size_t windDownsSeen = 0;
    std::thread waiter([&] {
        idle = controller->waitUntilIdle(10s);
        windDownsSeen = countOf(rig.log->snapshot(), "dust.turnOff");
    });

    controller->stop();
    waiter.join();

    EXPECT_TRUE(idle);
    EXPECT_EQ(windDownsSeen, 1U);
}

// A run() during the wind-down starts a second loop thread before the first
// has ended; the controller is idle only when both have.
TEST_F(WaitTest, CountsARetiredLoopAndItsSuccessor) {
    controller->run();
    ASSERT_TRUE(firstIteration.waitFor(5s));
    controller->stop();
    controller->run();

    EXPECT_FALSE(controller->waitUntilIdle(300ms)) << "the new loop cleans";
    controller->stop();
    EXPECT_TRUE(controller->waitUntilIdle(5s));
    EXPECT_EQ(countOf(rig.log->snapshot(), "dust.turnOff"), 2U) << "both loops wound down";
}

} // namespace
