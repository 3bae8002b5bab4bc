// A stop that arrives while the loop is steering around an obstacle: the
// iteration under way switches the sweeping unit on again after the stop has
// switched everything off. A run() that follows before the old loop's
// wind-down must still find the components off.

#include "CleaningController.h"
#include "CompletionSignal.h"
#include "ConsoleCapture.h"
#include "DriveMotor.h"
#include "DustSensor.h"
#include "ObstacleSensor.h"
#include "RVC.h"
#include "ScriptedNetwork.h"
#include "SweepingUnit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// Holds the first obstacle request until the test lets it go and answers it
// with an obstacle ahead; every later request finds the way clear.
struct Gate {
    CompletionSignal entered;
    CompletionSignal released;
    std::atomic<int> requests{0};

    std::string answer() {
        if (requests++ > 0) {
            return "OBSTACLE 0 0 0 0";
        }
        entered.raise();
        static_cast<void>(released.waitFor(milliseconds(5000)));
        return "OBSTACLE 1 0 0 0";
    }
};

using Lines = std::vector<std::string>;

std::size_t countFrom(const Lines& lines, std::size_t first, const std::string& line) {
    return static_cast<std::size_t>(
        std::count(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end(), line));
}

} // namespace

TEST(RestartAfterStop, RunBeforeTheWindDownFindsTheComponentsOff) {
    const ConsoleCapture console; // outlives every loop thread: waited for below
    std::shared_ptr<CleaningController> controller;
    const auto gate = std::make_shared<Gate>();
    std::size_t linesBeforeRestart = 0;
    const auto newLoopLines = [&](const std::string& line) {
        return countFrom(console.lines(), linesBeforeRestart, line);
    };
    [&] {
        auto network = std::make_shared<ScriptedNetwork>();
        network->respondWith([gate](const std::string& /*request*/) { return gate->answer(); });
        auto unit = std::make_shared<SweepingUnit>(network);
        controller = std::make_shared<CleaningController>(
            std::make_shared<DriveMotor>(network), unit, std::make_shared<DustSensor>(network),
            std::make_shared<ObstacleSensor>(network));
        RVC robot(controller);
        robot.powerOn();
        robot.startCleaning();
        const bool entered = gate->entered.waitFor(milliseconds(5000));
        robot.stopCleaning();
        gate->released.raise();
        ASSERT_TRUE(entered);
        // The iteration under way steers left, switches the unit on again and
        // moves forward; then the loop sleeps before its wind-down.
        ASSERT_TRUE(console.waitForLines(
            [](const Lines& lines) {
                return countFrom(lines, 0, "[DriveMotor] move forward") == 1;
            },
            milliseconds(5000)));
        linesBeforeRestart = console.lines().size();

        robot.startCleaning();
        const bool iterated = console.waitForLines(
            [&](const Lines& lines) {
                return countFrom(lines, linesBeforeRestart,
                                 "[DustSensor] cannot find dust: power off") > 0;
            },
            milliseconds(5000));
        EXPECT_TRUE(iterated) << "the new loop never iterated";
        EXPECT_FALSE(unit->isOn()) << "the new loop runs with the sweeping unit on";
        robot.stopCleaning();
    }();
    ASSERT_TRUE(controller->waitUntilIdle(std::chrono::seconds(5))) << "a loop thread did not end";

    EXPECT_EQ(newLoopLines("[SweepingUnit] clean with power 50"), 0U);
    EXPECT_EQ(newLoopLines("[DriveMotor] move forward"), 0U);
}
