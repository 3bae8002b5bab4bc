// Rapid power and cleaning cycles on a robot built from the real devices. The
// host calls do not wait for the loop to end, so every cycle leaves loop threads
// behind that are still starting, iterating or winding down when the next
// cycle begins; the robot must keep to one loop at a time all the same.

#include "CleaningController.h"
#include "ConsoleCapture.h"
#include "DriveMotor.h"
#include "DustSensor.h"
#include "ObstacleSensor.h"
#include "RVC.h"
#include "ScriptedNetwork.h"
#include "SweepingUnit.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Answers the obstacle request from a script, round robin. A short pause in
// each call widens the window in which a second loop would be caught.
ScriptedNetwork::Responder roundRobin(std::vector<std::string> replies) {
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    return [replies = std::move(replies), next](const std::string& /*request*/) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return replies[next->fetch_add(1) % replies.size()];
    };
}

const std::string obstacleRequest = "network.request FIND_OBSTACLE";

// Readings that never make the loop switch anything on (no avoidance), so the
// components are off whenever a stop has returned: clear ahead, blocked only
// beside or behind, a malformed reply, and all sides blocked, which makes the
// loop stop by itself.
const std::vector<std::string> script = {"OBSTACLE 0 0 0 0", "OBSTACLE 0 1 1 1", "",
                                         "OBSTACLE 0 1 0 1", "OBSTACLE 1 1 1 1"};

struct CycleFigures {
    int cyclesWithComponentOn = 0;
    int loopsNotSeen = 0;
    std::size_t requests = 0;
    double seconds = 0;
};

} // namespace

TEST(RobotCycleStress, RapidCyclesKeepOneLoopAndLeaveTheComponentsOff) {
    constexpr int cycles = 1000;
    // Only loop threads write to the console while the robot runs.
    auto console = std::make_unique<ConsoleCapture>();
    const auto network = std::make_shared<ScriptedNetwork>();
    network->respondWith(roundRobin(script));
    const std::shared_ptr<CallLog> log = network->callLog();
    std::shared_ptr<CleaningController> controller;
    CycleFigures figures;

    const auto start = steady_clock::now();
    {
        auto unit = std::make_shared<SweepingUnit>(network);
        auto dust = std::make_shared<DustSensor>(network);
        auto obstacle = std::make_shared<ObstacleSensor>(network);
        controller = std::make_shared<CleaningController>(std::make_shared<DriveMotor>(network),
                                                          unit, dust, obstacle);
        RVC robot(controller);
        const auto checkOff = [&] {
            if (unit->isOn() || dust->isOn() || obstacle->isOn()) {
                ++figures.cyclesWithComponentOn;
            }
        };
        // Lets the loop just started reach its first request before it is stopped.
        const auto awaitFirstRequest = [&](std::size_t before) {
            if (!log->waitFor(obstacleRequest, before + 1, milliseconds(2000))) {
                ++figures.loopsNotSeen;
            }
        };
        for (int cycle = 0; cycle < cycles; ++cycle) {
            const bool letItIterate = cycle % 2 == 1;
            const bool restartWhileWindingDown = cycle % 4 >= 2;
            robot.powerOn();
            const std::size_t before = log->count(obstacleRequest);
            robot.startCleaning();
            if (letItIterate) {
                awaitFirstRequest(before);
            }
            robot.stopCleaning();
            checkOff();
            if (restartWhileWindingDown) {
                robot.startCleaning(); // the components stay off: no request
                robot.stopCleaning();
                checkOff();
            }
            robot.powerOff();
            checkOff();
        }
    }
    // Each loop thread ends at most about a second after its stop.
    const bool loopsEnded = controller->waitUntilIdle(milliseconds(5000));
    const int mostWritersAtOnce = console->mostWritersAtOnce();
    if (loopsEnded) {
        console.reset();
    } else {
        static_cast<void>(console.release()); // a loop thread may still write to it
    }
    figures.requests = log->count(obstacleRequest);
    figures.seconds = std::chrono::duration<double>(steady_clock::now() - start).count();

    ASSERT_TRUE(loopsEnded) << "a loop thread was still running 5 s after the last stop";
    EXPECT_EQ(network->mostRequestsAtOnce(), 1) << "two loops asked for obstacles at once";
    EXPECT_LE(mostWritersAtOnce, 1) << "two loops wrote to the console at once";
    EXPECT_EQ(figures.cyclesWithComponentOn, 0);
    EXPECT_EQ(figures.loopsNotSeen, 0);
    EXPECT_GE(figures.requests, static_cast<std::size_t>(cycles / 2));
    std::printf("robot cycles: %d in %.2f s, %zu obstacle requests\n", cycles, figures.seconds,
                figures.requests);
}
