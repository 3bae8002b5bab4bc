// SPDX-License-Identifier: MIT
#include "BatteryWatch.h"
#include "Eventually.h"
#include "MapParser.h"
#include "RobotDrive.h"
#include "RoomSimulator.h"
#include "ScriptedNetwork.h"
#include "SimulatedBattery.h"
#include "SimulatedClock.h"
#include "SimulatedRobot.h"
#include "StrategyChoice.h"

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Strategy = StrategyChoice::Strategy;

struct StopCase {
    const char* name;
    Strategy strategy;
    // Every case must hold a value: the test dereferences it to build the expected battery reply.
    std::optional<int> capacity;
    BatteryWatch::Stop stop;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // its raw bytes.
    friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class BatteryStop : public ::testing::TestWithParam<StopCase> {};

// The living room takes far more than 20 motions to clean with every
// strategy; on simulated time the iterations run back to back.
TEST_P(BatteryStop, EndsTheRunForTheBatteryAsItsDriveCan) {
    const StopCase& stop = GetParam();
    const auto room =
        std::make_shared<RoomSimulator>(MapParser::defaultRoom(), SimulatedBattery(stop.capacity));
    const auto network = std::make_shared<ScriptedNetwork>();
    // The lambda holds its own reference to the room, so the room lives as long as the network can
    // still ask it. Each device request is answered directly by the simulator, without a socket.
    network->respondWith([room](const std::string& request) { return room->reply(request); });
    SimulatedRobot robot(network, {},
                         RobotDrive{stop.strategy, std::make_shared<SimulatedClock>(), 1});
    robot.start();
    ASSERT_TRUE(eventually([&] { return !robot.isCleaning(); }, 20s));
    EXPECT_EQ(robot.batteryStop(), stop.stop);
    const std::optional<BatteryReading> battery = robot.battery();
    // An assertion that ends the test here, because the lines below dereference the reading.
    ASSERT_TRUE(battery);
    EXPECT_FALSE(battery->charging);
    if (stop.stop == BatteryWatch::Stop::low) {
        EXPECT_GT(battery->charge, 0) << "a robot without a way home stops before it is empty";
        EXPECT_LT(battery->percent(), RobotDrive::lowBatteryPercent);
    } else {
        EXPECT_EQ(battery->charge, 0);
    }
    // The simulator's own account must match the robot's last reading, so nothing may drain the
    // battery after it. For the map case, with charge 0 of 20, the expected text is "BATTERY 0 20
    // 0".
    EXPECT_EQ(room->reply("BATTERY"), "BATTERY " + std::to_string(battery->charge) + " " +
                                          std::to_string(*stop.capacity) + " 0");
    EXPECT_TRUE(robot.finish(5s));
    // Checked after finish() has waited for the loop, so a run ended by a device's exception
    // cannot pass for a battery stop.
    EXPECT_FALSE(robot.lastFailure());
}

const StopCase stopCases[] = {
    {"WallStopsLow", Strategy::wall, 20, BatteryWatch::Stop::low},
    {"BounceStopsLow", Strategy::bounce, 20, BatteryWatch::Stop::low},
    {"MapRunsEmptyWithoutAWayHomeInTime", Strategy::map, 20, BatteryWatch::Stop::empty},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BatteryStop, ::testing::ValuesIn(stopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST beside the parameterized ones: those register under "Table/BatteryStop", so the
// suites do not clash.
TEST(BatteryStop, AnEndlessBatteryIsUnknownAndEndsNothing) {
    const auto room =
        std::make_shared<RoomSimulator>(MapParser::parse("#####\n#^..#\n#####\n", "row"));
    const auto network = std::make_shared<ScriptedNetwork>();
    network->respondWith([room](const std::string& request) { return room->reply(request); });
    SimulatedRobot robot(network, {},
                         RobotDrive{Strategy::map, std::make_shared<SimulatedClock>(), 1});
    robot.start();
    ASSERT_TRUE(eventually([&] { return !robot.isCleaning(); }, 20s));
    EXPECT_EQ(robot.batteryStop(), BatteryWatch::Stop::none);
    EXPECT_FALSE(robot.battery());
    // The row "#^..#" has three free cells, the robot's start cell among them.
    EXPECT_EQ(room->cleanedCells(), 3U);
    EXPECT_TRUE(robot.finish(5s));
}

} // namespace
