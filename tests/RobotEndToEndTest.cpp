#include "CleaningController.h"
#include "CompletionSignal.h"
#include "ConsoleCapture.h"
#include "DriveMotor.h"
#include "DustSensor.h"
#include "ObstacleSensor.h"
#include "RVC.h"
#include "ScriptedNetwork.h"
#include "SweepingUnit.h"
#include "TCPNetwork.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

std::size_t countOf(const Lines& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// A robot assembled from the library's own devices on one network. The
// console capture is installed before the loop starts and removed only after
// the loop thread has ended.
class RealRobot {
public:
    explicit RealRobot(const std::shared_ptr<AbstractNetwork>& network)
        : controller(assemble(network)), robot(std::make_unique<RVC>(controller)) {}

    RealRobot(const RealRobot&) = delete;
    RealRobot& operator=(const RealRobot&) = delete;

    ~RealRobot() {
        robot->stopCleaning();
        EXPECT_TRUE(controller->waitUntilIdle(10s)) << "the loop thread did not end";
        robot.reset();
        controller.reset();
    }

    // Waits until `line` has been written `times` times.
    bool waitForLine(const std::string& line, std::size_t times = 1) const {
        return console.waitForLines(
            [&](const Lines& lines) { return countOf(lines, line) >= times; }, 10s);
    }

    ConsoleCapture console;
    std::weak_ptr<SweepingUnit> sweepingUnit;
    std::weak_ptr<DustSensor> dustSensor;
    std::weak_ptr<ObstacleSensor> obstacleSensor;
    std::shared_ptr<CleaningController> controller;
    std::unique_ptr<RVC> robot;

    // Whether the three managed components are on.
    bool componentsOn() const {
        const auto unit = sweepingUnit.lock();
        const auto dust = dustSensor.lock();
        const auto obstacle = obstacleSensor.lock();
        return unit && unit->isOn() && dust && dust->isOn() && obstacle && obstacle->isOn();
    }

private:
    // Keeps watch on the devices, which the controller alone holds.
    std::shared_ptr<CleaningController> assemble(const std::shared_ptr<AbstractNetwork>& network) {
        auto unit = std::make_shared<SweepingUnit>(network);
        auto dust = std::make_shared<DustSensor>(network);
        auto obstacle = std::make_shared<ObstacleSensor>(network);
        sweepingUnit = unit;
        dustSensor = dust;
        obstacleSensor = obstacle;
        return std::make_shared<CleaningController>(std::make_shared<DriveMotor>(network),
                                                    std::move(unit), std::move(dust),
                                                    std::move(obstacle));
    }
};

TEST(RobotEndToEnd, OneIterationWritesTheTranscriptThenWindsDown) {
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 1 0 0 1");
    RealRobot real(network);
    real.robot->powerOn();
    real.robot->startCleaning();
    ASSERT_TRUE(real.waitForLine("[DriveMotor] move forward"));
    real.robot->stopCleaning();
    ASSERT_TRUE(real.waitForLine("[DriveMotor] stop", 2)) << "the wind-down stops the drive";

    EXPECT_THAT(real.console.lines(),
                ElementsAre("[DriveMotor] stop", "[DriveMotor] rotate right",
                            "[DustSensor] dust detected: false", "[SweepingUnit] normal mode",
                            "[SweepingUnit] clean with power 50", "[DriveMotor] move forward",
                            "[DriveMotor] stop"));
    EXPECT_THAT(network->calls(), ElementsAre("network.request FIND_OBSTACLE"));
}

TEST(RobotEndToEnd, OnTheTcpPlaceholderFindsNoObstacleAndDrivesForwardEachIteration) {
    RealRobot real(std::make_shared<TCPNetwork>("127.0.0.1", 7000));
    real.robot->powerOn();
    real.robot->startCleaning();
    ASSERT_TRUE(real.waitForLine("[DriveMotor] move forward", 2));
    real.robot->stopCleaning();

    const Lines lines = real.console.lines();
    const Lines iteration = {"[DustSensor] dust detected: false", "[SweepingUnit] normal mode",
                             "[SweepingUnit] clean with power 50", "[DriveMotor] move forward"};
    ASSERT_GE(lines.size(), 8U);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(lines[i], iteration[i % 4]) << "line " << i;
    }
}

TEST(RobotEndToEnd, AfterAStopTheComponentsStayOffUntilPoweredOnAgain) {
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 1 0 0 0");
    RealRobot real(network);
    real.robot->powerOn();
    real.robot->startCleaning();
    ASSERT_TRUE(real.waitForLine("[DriveMotor] move forward"));
    real.robot->stopCleaning();
    real.robot->startCleaning(); // still on, components off

    ASSERT_TRUE(real.waitForLine("[SweepingUnit] cannot clean: power off", 2));
    const Lines lines = real.console.lines();
    EXPECT_EQ(countOf(lines, "[DriveMotor] move forward"), 1U) << "the robot never moves on";
    EXPECT_EQ(countOf(lines, "[DriveMotor] rotate left"), 1U) << "no obstacle is found";
    EXPECT_THAT(lines, IsSupersetOf({"[DustSensor] cannot find dust: power off"}));
    EXPECT_EQ(countOf(network->calls(), "network.request FIND_OBSTACLE"), 1U);
}

// The host stops the robot and powers it off and on again while the loop
// sleeps: the retired loop switches nothing off, but the drive's last command
// must not stay "move forward".
TEST(RobotEndToEnd, APowerCycleDuringTheWindDownLeavesTheDriveStoppedAndTheComponentsOn) {
    RealRobot real(std::make_shared<ScriptedNetwork>("OBSTACLE 0 0 0 0"));
    real.robot->powerOn();
    real.robot->startCleaning();
    ASSERT_TRUE(real.waitForLine("[DriveMotor] move forward"));
    real.robot->stopCleaning();
    real.robot->powerOff();
    real.robot->powerOn();

    ASSERT_TRUE(real.controller->waitUntilIdle(5s));
    EXPECT_THAT(real.console.lines(),
                ElementsAre("[DustSensor] dust detected: false", "[SweepingUnit] normal mode",
                            "[SweepingUnit] clean with power 50", "[DriveMotor] move forward",
                            "[DriveMotor] stop"));
    EXPECT_TRUE(real.componentsOn()) << "the retired loop switched off what powerOn switched on";
}

// A sweeping unit whose switch-off blocks, when the loop's wind-down makes it,
// until the test lets it go. The host's own switch-offs go through at once.
class SlowToSwitchOffUnit : public SweepingUnit {
public:
    using SweepingUnit::SweepingUnit;

    void turnOff() override {
        if (std::this_thread::get_id() != host) {
            windDownBegun.raise();
            static_cast<void>(letGo.waitFor(10s));
        }
        SweepingUnit::turnOff();
    }

    const std::thread::id host = std::this_thread::get_id();
    CompletionSignal windDownBegun;
    CompletionSignal letGo;
};

TEST(RobotEndToEnd, PowerOnWaitsForTheWindDownUnderWayAndLeavesEveryComponentOn) {
    const ConsoleCapture console; // outlives the loop thread: waited for below
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 0 0 0 0");
    const auto unit = std::make_shared<SlowToSwitchOffUnit>(network);
    const auto dust = std::make_shared<DustSensor>(network);
    const auto obstacle = std::make_shared<ObstacleSensor>(network);
    const auto controller = std::make_shared<CleaningController>(
        std::make_shared<DriveMotor>(network), unit, dust, obstacle);
    RVC robot(controller);
    robot.powerOn();
    robot.startCleaning();
    ASSERT_TRUE(console.waitForLines(
        [](const Lines& lines) { return countOf(lines, "[DriveMotor] move forward") > 0; }, 10s));
    robot.powerOff();
    ASSERT_TRUE(unit->windDownBegun.waitFor(10s));

    CompletionSignal poweredOn;
    Lines linesAtPowerOn;
    std::thread switcher([&] {
        robot.powerOn();
        linesAtPowerOn = console.lines();
        poweredOn.raise();
    });
    // The wind-down holds the loop's turn: powerOn() must wait for it.
    const bool overlapped = poweredOn.waitFor(300ms);
    unit->letGo.raise();
    switcher.join();
    ASSERT_TRUE(controller->waitUntilIdle(10s));

    EXPECT_FALSE(overlapped) << "powerOn() returned while the wind-down was under way";
    EXPECT_EQ(countOf(linesAtPowerOn, "[DriveMotor] stop"), 1U)
        << "powerOn() returned before the wind-down's drive stop";
    EXPECT_TRUE(unit->isOn() && dust->isOn() && obstacle->isOn())
        << "the wind-down switched off what powerOn() switched on";
}

TEST(RobotEndToEnd, HostSwitchesPowerWhileTheLoopUsesTheSameDevices) {
    RealRobot real(std::make_shared<ScriptedNetwork>("OBSTACLE 1 0 1 0"));
    real.robot->powerOn();
    real.robot->startCleaning();
    const auto until = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < until) {
        real.controller->turnOffDeviceComponents();
        real.controller->turnOnDeviceComponents();
        std::this_thread::sleep_for(1ms); // paces the switching; nothing waits on it
    }
    EXPECT_TRUE(real.controller->isCleaning());
}

} // namespace
