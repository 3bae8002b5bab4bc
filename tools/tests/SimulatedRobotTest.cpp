#include "SimulatedRobot.h"

#include "MapParser.h"
#include "RoomSimulator.h"
#include "ScriptedNetwork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

std::string lastDriveRequest(const ScriptedNetwork& network) {
    const std::vector<std::string> calls = network.calls();
    const auto last = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& call) {
        for (const char* drive : {"STOP", "MOVE_", "ROTATE_"}) {
            if (call.rfind(std::string("network.request ") + drive, 0) == 0) {
                return true;
            }
        }
        return false;
    });
    return last == calls.rend() ? std::string() : *last;
}

// The failed loop clears the cleaning flag just after its last device call,
// which is all a test can see of it.
bool stopsCleaningWithin(const SimulatedRobot& robot, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (robot.isCleaning()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A dust sensor whose second reading fails ends the loop without its
// wind-down: the robot keeps the reason, and finish() tells the drive to stop.
TEST(SimulatedRobot, KeepsWhyItsLoopEndedAndStopsTheDriveWhenFinished) {
    const auto room = std::make_shared<RoomSimulator>(MapParser::defaultRoom());
    const auto network = std::make_shared<ScriptedNetwork>();
    auto readings = std::make_shared<std::atomic<int>>(0);
    network->respondWith([room, readings](const std::string& request) {
        if (request == "FIND_DUST" && ++*readings == 2) {
            throw std::runtime_error("dust sensor unplugged");
        }
        return room->reply(request);
    });
    SimulatedRobot robot(network);
    robot.start();
    // The failed loop switches the components off, the sweeper last of its calls.
    ASSERT_TRUE(network->callLog()->waitFor("network.request SWEEPER_OFF", 1, 10s));
    const std::exception_ptr failure = robot.lastFailure();
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "dust sensor unplugged");
    }
    EXPECT_TRUE(stopsCleaningWithin(robot, 5s));
    EXPECT_EQ(lastDriveRequest(*network), "network.request MOVE_FORWARD");

    EXPECT_TRUE(robot.finish(5s));
    EXPECT_EQ(lastDriveRequest(*network), "network.request STOP");
}

} // namespace
