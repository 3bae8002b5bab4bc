#include "SimulatedRobot.h"

#include "CompletionSignal.h"
#include "MapParser.h"
#include "RoomSimulator.h"
#include "ScriptedNetwork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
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

// A simulator that always sees an obstacle ahead with the left side free, so
// that every loop iteration stops, rotates, switches the sweeper on, reads the
// dust and moves. Once armed, it holds the next obstacle reading until the
// test lets it go: the loop is then known to be at the start of such an
// iteration.
class HeldIteration {
public:
    HeldIteration() {
        network->respondWith([this](const std::string& request) { return answer(request); });
    }

    void holdNextReading() {
        const std::lock_guard<std::mutex> lock(mutex);
        armed = true;
    }
    bool waitUntilHeld() { return held.waitFor(10s); }
    void release() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        letGo.notify_all();
    }
    std::size_t callCount() const { return network->calls().size(); }
    std::size_t count(const std::string& call) const {
        const std::vector<std::string> calls = network->calls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
    // The requests logged from `from` on, but STOP and SWEEPER_OFF.
    std::vector<std::string> othersSince(std::size_t from) const {
        const std::vector<std::string> calls = network->calls();
        std::vector<std::string> others;
        for (std::size_t i = from; i < calls.size(); ++i) {
            if (calls[i] != "network.request STOP" && calls[i] != "network.request SWEEPER_OFF") {
                others.push_back(calls[i]);
            }
        }
        return others;
    }

    const std::shared_ptr<ScriptedNetwork> network = std::make_shared<ScriptedNetwork>();

private:
    std::string answer(const std::string& request) {
        if (request == "FIND_DUST") {
            return "DUST 0";
        }
        if (request != "FIND_OBSTACLE") {
            return "OK";
        }
        std::unique_lock<std::mutex> lock(mutex);
        if (armed) {
            armed = false;
            held.raise();
            letGo.wait(lock, [this] { return released; });
        }
        return "OBSTACLE 1 0 0 0";
    }

    std::mutex mutex;
    std::condition_variable letGo;
    bool armed = false;
    bool released = false;
    CompletionSignal held;
};

// A robot on a simulator that can hold its loop at the next obstacle reading.
class HeldRobot : public ::testing::Test {
protected:
    // True once the robot cleans and has moved forward.
    bool startCleaning() {
        robot.start();
        return simulator.network->callLog()->waitFor("network.request MOVE_FORWARD", 1, 10s);
    }

    // True once, cleaning, its loop is held at the start of an iteration.
    bool holdTheNextIteration() {
        if (!startCleaning()) {
            return false;
        }
        simulator.holdNextReading();
        return simulator.waitUntilHeld();
    }

    HeldIteration simulator;
    SimulatedRobot robot{simulator.network};
};

// Powered off (or finished with no time to wait) while the loop is at the
// start of an iteration: the rest of that iteration reaches the simulator no
// more, and its wind-down sends nothing but SWEEPER_OFF and STOP.
struct FenceCase {
    const char* name;
    bool finished; // finish(0 ms) rather than powerOff()
};

void PrintTo(const FenceCase& entry, std::ostream* out) {
    *out << entry.name;
}

class AfterThePowerOff : public HeldRobot, public ::testing::WithParamInterface<FenceCase> {};

TEST_P(AfterThePowerOff, OnlyStopAndSwitchingOffReachTheSimulator) {
    ASSERT_TRUE(holdTheNextIteration());
    const std::size_t mark = simulator.callCount();
    if (GetParam().finished) {
        EXPECT_FALSE(robot.finish(0ms));
        // The final STOP went out while the loop was held.
        EXPECT_EQ(lastDriveRequest(*simulator.network), "network.request STOP");
    } else {
        robot.powerOff();
    }
    // The iteration stops for its obstacle, then the wind-down: two STOPs
    // more, the last calls of the loop, which finish() must not cut short.
    const std::size_t stops = simulator.count("network.request STOP");
    simulator.release();
    ASSERT_TRUE(simulator.network->callLog()->waitFor("network.request STOP", stops + 2, 10s));
    ASSERT_TRUE(robot.finish(10s));
    EXPECT_EQ(simulator.othersSince(mark), std::vector<std::string>{});
    EXPECT_EQ(lastDriveRequest(*simulator.network), "network.request STOP");
    // The loop selected a mode after the power-off; no sweeper runs it.
    EXPECT_EQ(robot.readings().suction, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, AfterThePowerOff,
                         ::testing::Values(FenceCase{"PowerOff", false},
                                           FenceCase{"FinishWithoutWaiting", true}),
                         [](const ::testing::TestParamInfo<FenceCase>& info) {
                             return std::string(info.param.name);
                         });

using SimulatedRobotHeld = HeldRobot;

TEST_F(SimulatedRobotHeld, CleansAgainAfterAPowerOffAndOn) {
    ASSERT_TRUE(startCleaning());
    robot.powerOff();
    robot.start();
    EXPECT_TRUE(simulator.network->callLog()->waitFor("network.request MOVE_FORWARD", 2, 10s));
    EXPECT_TRUE(robot.isCleaning());
    EXPECT_TRUE(robot.finish(10s));
}

// A simulator known silent: the robot waits for no exchange under way; its
// one STOP goes the other way at once.
TEST_F(SimulatedRobotHeld, AbandonedSendsItsStopTheOtherWayWithoutWaiting) {
    ASSERT_TRUE(holdTheNextIteration());
    ScriptedNetwork other("OK");
    EXPECT_FALSE(robot.abandon(other));
    EXPECT_EQ(other.calls(), std::vector<std::string>{"network.send STOP"});
    simulator.release();
    EXPECT_TRUE(robot.finish(10s));
    EXPECT_EQ(other.calls().size(), 1U);
}

} // namespace
