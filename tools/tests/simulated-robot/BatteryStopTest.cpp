// SPDX-License-Identifier: MIT
#include "BatteryWatch.h"
#include "Eventually.h"
#include "MapParser.h"
#include "OwnMap.h"
#include "RobotDrive.h"
#include "RoomSimulator.h"
#include "ScriptedNetwork.h"
#include "SimulatedBattery.h"
#include "SimulatedClock.h"
#include "SimulatedRobot.h"
#include "StrategyChoice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Strategy = StrategyChoice::Strategy;

// One strategy with the stop it must end in. The capacity is optional because the simulated
// battery takes it so, but the test dereferences it, so each row has to give a number.
struct StopCase {
    const char* name;
    Strategy strategy;
    std::optional<int> capacity;
    BatteryWatch::Stop stop;
    // GoogleTest finds this by the argument's type and prints the name instead of the raw bytes of
    // the row.
    friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

// Connects robot and room without a network: a request goes straight to the simulator and its
// reply comes back. The lambda shares ownership of the room, so the room lives at least as long as
// the responder.
std::shared_ptr<ScriptedNetwork> answeredBy(const std::shared_ptr<RoomSimulator>& room) {
    auto network = std::make_shared<ScriptedNetwork>();
    network->respondWith([room](const std::string& request) { return room->reply(request); });
    return network;
}

// A map robot on simulated time, whose iterations run back to back.
RobotDrive mapOnSimulatedTime() {
    // Each call makes a new clock, so two robots never share their time.
    return RobotDrive{Strategy::map, std::make_shared<SimulatedClock>(), 1};
}

class BatteryStop : public ::testing::TestWithParam<StopCase> {};

// The living room takes far more than 20 motions to clean with every
// strategy; on simulated time the iterations run back to back.
TEST_P(BatteryStop, EndsTheRunForTheBatteryAsItsDriveCan) {
    // Lets the robot run until it stops by itself, then compares three views of the battery: the
    // reason for the stop, the robot's last reading and the simulator's own state.
    const StopCase& stop = GetParam();
    const auto room =
        std::make_shared<RoomSimulator>(MapParser::defaultRoom(), SimulatedBattery(stop.capacity));
    const auto network = answeredBy(room);
    SimulatedRobot robot(network, {},
                         RobotDrive{stop.strategy, std::make_shared<SimulatedClock>(), 1});
    robot.start();
    // The 20 seconds are real time, a limit for a robot that does not stop. The robot's own clock
    // is simulated.
    ASSERT_TRUE(eventually([&] { return !robot.isCleaning(); }, 20s));
    EXPECT_EQ(robot.batteryStop(), stop.stop);
    const std::optional<BatteryReading> battery = robot.battery();
    // Needed before the reading is dereferenced below. A robot that knows no battery has an empty
    // optional.
    ASSERT_TRUE(battery);
    EXPECT_FALSE(battery->charging);
    EXPECT_GT(battery->charge, 0) << "a robot without a way home stops before it is empty";
    EXPECT_LT(battery->percent(), RobotDrive::lowBatteryPercent);
    // The robot's last reading must match the room's state now. With a charge of 3 out of 20 the
    // room has to say "BATTERY 3 20 0", the last field meaning not charging. A motion made after
    // the last reading would show up as a difference.
    EXPECT_EQ(room->reply("BATTERY"), "BATTERY " + std::to_string(battery->charge) + " " +
                                          std::to_string(*stop.capacity) + " 0");
    EXPECT_TRUE(robot.finish(5s));
    EXPECT_FALSE(robot.lastFailure());
}

// No row for the map strategy: a map robot drives home to charge instead of stopping low, which
// the tests further down cover.
const StopCase stopCases[] = {
    {"WallStopsLow", Strategy::wall, 20, BatteryWatch::Stop::low},
    {"BounceStopsLow", Strategy::bounce, 20, BatteryWatch::Stop::low},
};

INSTANTIATE_TEST_SUITE_P(Table, BatteryStop, ::testing::ValuesIn(stopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Carried back to its dock after it stopped low, a robot without a way home
// charges there before it sets out: the next run drives as far as the first.
class CarriedHome : public ::testing::TestWithParam<Strategy> {};

// Measures how far a run goes by counting motions, then compares a run after charging with the
// first one. If the robot set out on the charge it had stopped with, the second count would fall
// far short.
TEST_P(CarriedHome, ARobotStoppedLowChargesOnItsDockBeforeItSetsOut) {
    const auto room =
        std::make_shared<RoomSimulator>(MapParser::defaultRoom(), SimulatedBattery(20));
    // Shared by the test and the responder, and atomic because the responder counts while the test
    // is waiting.
    auto motions = std::make_shared<std::atomic<int>>(0);
    const auto network = std::make_shared<ScriptedNetwork>();
    network->respondWith([room, motions](const std::string& request) {
        std::string reply = room->reply(request);
        // rfind() from position 0 can match only at the start, so this is a test for a prefix.
        const bool motion = request.rfind("MOVE_", 0) == 0 || request.rfind("ROTATE_", 0) == 0;
        // A motion the room refuses with an error is not counted.
        if (motion && reply.rfind("ERROR", 0) != 0) {
            ++*motions;
        }
        return reply;
    });
    SimulatedRobot robot(network, {},
                         RobotDrive{GetParam(), std::make_shared<SimulatedClock>(), 1});
    robot.start();
    ASSERT_TRUE(eventually([&] { return !robot.isCleaning(); }, 20s));
    ASSERT_EQ(robot.batteryStop(), BatteryWatch::Stop::low);
    // Reads the count and sets it back to zero in one step, so the second run is counted from the
    // start.
    const int firstRun = motions->exchange(0);
    // Keeps the comparison at the end meaningful: after a first run of only two motions, a second
    // run of none would pass.
    ASSERT_GT(firstRun, 10);

    // The room is changed first and the robot told afterwards, so that the charging expected below
    // is already true of the room.
    ASSERT_EQ(room->reply("CARRY_TO_DOCK"), "OK");
    robot.carriedToDock();
    EXPECT_EQ(robot.batteryStop(), BatteryWatch::Stop::none);
    ASSERT_TRUE(robot.battery());
    EXPECT_TRUE(robot.battery()->charging);

    robot.start();
    ASSERT_TRUE(eventually([&] { return !robot.isCleaning(); }, 20s));
    // An iteration may spend two units: from a full battery it may end empty.
    EXPECT_NE(robot.batteryStop(), BatteryWatch::Stop::none);
    // With 16 motions in the first run, 14 are enough in the second.
    EXPECT_GE(*motions, firstRun - 2) << "it set out before it had charged";
    EXPECT_TRUE(robot.finish(5s));
    EXPECT_FALSE(robot.lastFailure());
}

// The strategy's own name becomes the end of the test's name, so it has to be one GoogleTest
// accepts.
INSTANTIATE_TEST_SUITE_P(Table, CarriedHome, ::testing::Values(Strategy::wall, Strategy::bounce),
                         [](const auto& info) { return StrategyChoice::name(info.param); });

// A room with a battery to clean it on. The capacity is meant to be too small for one pass, so a
// new row needs a room large enough to force a trip home.
struct TripCase {
    const char* name;
    const char* map;
    int capacity;
    std::size_t cells; // the room's floor cells
    friend void PrintTo(const TripCase& c, std::ostream* out) { *out << c.name; }
};

class GoingHomeInTime : public ::testing::TestWithParam<TripCase> {};

// A battery too small for one pass: the map robot goes home to charge, comes
// back and ends at home with every cell cleaned, never empty on the way.
TEST_P(GoingHomeInTime, CleansEveryCellOnSeveralCharges) {
    // Watches the requests from outside, as the robot's final state alone would not show how low
    // the battery got or whether it charged on the way.
    const TripCase& trip = GetParam();
    const auto room = std::make_shared<RoomSimulator>(MapParser::parse(trip.map, trip.name),
                                                      SimulatedBattery(trip.capacity));
    const auto network = std::make_shared<ScriptedNetwork>();
    // Starts at the full capacity, the highest value a reading can have, so the first reading can
    // only keep or lower it.
    auto lowest = std::make_shared<std::atomic<int>>(trip.capacity);
    auto charges = std::make_shared<std::atomic<int>>(0);
    network->respondWith([room, lowest, charges](const std::string& request) {
        const std::string reply = room->reply(request);
        if (request == "BATTERY") {
            // Skips the 8 characters of "BATTERY " and lets stoi() stop at the next space:
            // "BATTERY 17 20 0" gives 17.
            const int charge = std::stoi(reply.substr(std::string("BATTERY ").size()));
            *lowest = std::min(lowest->load(), charge);
        } else if (request == "STOP" && room->reply("BATTERY").back() == '1') {
            // Counts each STOP received while the room reports charging, its last field being 1.
            // That may be several for one charge, so the test only asks for more than none. The
            // extra BATTERY question goes to the room directly and so does not pass through this
            // responder.
            ++*charges;
        }
        return reply;
    });
    SimulatedRobot robot(network, {}, mapOnSimulatedTime());
    robot.start();
    ASSERT_TRUE(eventually([&] { return !robot.isCleaning(); }, 60s));
    EXPECT_EQ(room->cleanedCells(), trip.cells);
    EXPECT_GT(lowest->load(), 0) << "never empty";
    EXPECT_GT(charges->load(), 0) << "it charged on the way";
    // Going home to charge is not a stop for the battery, however often it happens.
    EXPECT_EQ(robot.batteryStop(), BatteryWatch::Stop::none);
    const std::optional<OwnMap> own = robot.ownMap();
    ASSERT_TRUE(own);
    // Home and complete are separate facts: the robot can also end at home with cells left, as in
    // the corridor below.
    EXPECT_EQ(own->progress, OwnMap::Progress::home);
    EXPECT_TRUE(own->complete);
    EXPECT_TRUE(robot.finish(5s));
    EXPECT_FALSE(robot.lastFailure());
}

// The cell counts include the cells marked '^' and '*'. TwoRows has two rows of 6, which makes 12,
// and SmallRoom three rows of 5, which makes 15.
const TripCase trips[] = {
    {"TwoRows", "########\n#^.....#\n#......#\n########\n", 20, 12},
    {"SmallRoom", "#######\n#^....#\n#.....#\n#..*..#\n#######\n", 24, 15},
    {"LivingRoom", MapParser::defaultMap().c_str(), 60, 84},
};

INSTANTIATE_TEST_SUITE_P(Table, GoingHomeInTime, ::testing::ValuesIn(trips),
                         [](const auto& info) { return std::string(info.param.name); });

// Cells beyond one charge's reach, there and back: the robot cleans what it
// can reach, comes home and ends the run there rather than setting out for
// ever, and never runs empty.
TEST(BatteryStop, AMapRobotEndsAtHomeWhenTheCellsLeftAreOutOfReach) {
    // The corridor has 12 floor cells, and the last lies 11 cells from the '^'. Even at one unit a
    // cell, a charge of 10 would not get the robot there, let alone back.
    const auto room = std::make_shared<RoomSimulator>(
        MapParser::parse("##############\n#^...........#\n##############\n", "corridor"),
        SimulatedBattery(10));
    SimulatedRobot robot(answeredBy(room), {}, mapOnSimulatedTime());
    robot.start();
    ASSERT_TRUE(eventually([&] { return !robot.isCleaning(); }, 20s));
    EXPECT_EQ(robot.batteryStop(), BatteryWatch::Stop::none);
    const std::optional<OwnMap> own = robot.ownMap();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->progress, OwnMap::Progress::home);
    // Tells this ending from a finished one: the robot is at home but knows that its map still has
    // cells to clean.
    EXPECT_FALSE(own->complete);
    EXPECT_GT(room->cleanedCells(), 0U);
    // Together with the line above: between 1 and 11 of the 12 cells are cleaned, so the robot did
    // set out and did not reach them all.
    EXPECT_LT(room->cleanedCells(), 12U);
    EXPECT_TRUE(robot.finish(5s));
}

// A battery that fails all at once, far from home: the robot says so and
// stops where it stands, and nothing else goes wrong.
TEST(BatteryStop, AMapRobotEmptyBeforeItsWayHomeSaysSoAndStops) {
    // The battery is large, so the room itself would not run low early. The sudden failure comes
    // from the responder below.
    const auto room =
        std::make_shared<RoomSimulator>(MapParser::defaultRoom(), SimulatedBattery(300));
    const auto network = std::make_shared<ScriptedNetwork>();
    auto readings = std::make_shared<std::atomic<int>>(0);
    network->respondWith([room, readings](const std::string& request) {
        // The order of the two conditions matters: only BATTERY requests raise the count. The
        // first ten get the room's true answer, and from the eleventh on the charge is 0 of 300.
        if (request == "BATTERY" && ++*readings > 10) {
            // Written as a std::string because a lambda without a stated return type needs the
            // same type from each return.
            return std::string("BATTERY 0 300 0");
        }
        return room->reply(request);
    });
    SimulatedRobot robot(network, {}, mapOnSimulatedTime());
    robot.start();
    ASSERT_TRUE(eventually([&] { return !robot.isCleaning(); }, 20s));
    // Empty, not low: the reading falls to 0 with no low one in between that would have sent the
    // robot home.
    EXPECT_EQ(robot.batteryStop(), BatteryWatch::Stop::empty);
    ASSERT_TRUE(robot.battery());
    EXPECT_EQ(robot.battery()->charge, 0);
    EXPECT_TRUE(robot.finish(5s));
    EXPECT_FALSE(robot.lastFailure());
}

// A room made without a battery stands for an endless one. The robot then has no reading at all,
// which must not be taken for an empty battery: it cleans all 3 cells of the row and reports no
// stop.
TEST(BatteryStop, AnEndlessBatteryIsUnknownAndEndsNothing) {
    const auto room =
        std::make_shared<RoomSimulator>(MapParser::parse("#####\n#^..#\n#####\n", "row"));
    const auto network = answeredBy(room);
    SimulatedRobot robot(network, {}, mapOnSimulatedTime());
    robot.start();
    ASSERT_TRUE(eventually([&] { return !robot.isCleaning(); }, 20s));
    EXPECT_EQ(robot.batteryStop(), BatteryWatch::Stop::none);
    EXPECT_FALSE(robot.battery());
    EXPECT_EQ(room->cleanedCells(), 3U);
    EXPECT_TRUE(robot.finish(5s));
}

} // namespace
