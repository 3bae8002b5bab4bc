// SPDX-License-Identifier: MIT
#include "SimulatedBattery.h"

#include "MapParser.h"
#include "RoomSimulator.h"

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The robot starts on its dock in the middle, facing up, furniture straight
// ahead; a dust patch lies up on its left.
const char* const batteryRoom = "#####\n"
                                "#*F.#\n"
                                "#.^.#\n"
                                "#...#\n"
                                "#####\n";

struct BatteryCase {
    const char* name;
    // The level a new battery starts with; without a value the battery is endless, BATTERY answers
    // an error and no motion is refused.
    std::optional<int> capacity;
    std::vector<std::string> datagrams; // sent in order; the last one's reply is checked
    std::string reply;
};

std::ostream& operator<<(std::ostream& out, const BatteryCase& battery) {
    return out << battery.name;
}

class SimulatedBatteryCommands : public ::testing::TestWithParam<BatteryCase> {};

TEST_P(SimulatedBatteryCommands, LastReplyMatches) {
    const BatteryCase& battery = GetParam();
    // The battery starts full and the robot on its dock, so each case counts down from the
    // capacity.
    RoomSimulator simulator(MapParser::parse(batteryRoom, "battery room"),
                            SimulatedBattery(battery.capacity));
    std::string reply;
    for (const std::string& datagram : battery.datagrams) {
        // The table leaves out the line end, so it is added to each datagram here.
        reply = simulator.reply(datagram + "\n");
    }
    EXPECT_EQ(reply, battery.reply);
}

// To the dust patch and off it again: four motions, then one that sweeps it.
const std::vector<std::string> overThePatch = {"ROTATE_LEFT", "MOVE_FORWARD", "ROTATE_RIGHT",
                                               "MOVE_FORWARD"};

// Takes the first list by value and appends to that copy, so the shared overThePatch stays as it
// is for the other cases. It is called while the table below is initialised, which is why
// overThePatch has to be defined above it.
std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// BATTERY answers level, capacity and 1 while charging, which needs the dock and a level below
// full. Over the patch, four motions take 10 to 6 and leaving it costs 1, or 2 if it is swept: 5
// or 4. STOP on the dock adds a fiftieth of the capacity but at least 1, capped at full: with 100,
// 97 goes to 99 and then 100; with 2, 1 goes to 2. A refused motion does not use up its number, so
// ROTATE_RIGHT 6 sent again after a charge answers MOVED 6 without AGAIN.
const BatteryCase batteryCases[] = {
    {"FullOnTheDockIsNotCharging", 10, {"BATTERY"}, "BATTERY 10 10 0"},
    {"ARotationSpendsOne", 10, {"ROTATE_RIGHT", "BATTERY"}, "BATTERY 9 10 1"},
    {"AMoveOffTheDockSpendsOneAndStopsCharging",
     10,
     {"ROTATE_RIGHT", "MOVE_FORWARD", "BATTERY"},
     "BATTERY 8 10 0"},
    {"ABlockedMoveSpendsToo", 10, {"MOVE_FORWARD", "BATTERY"}, "BATTERY 9 10 1"},
    {"SweepingWithoutDustSpendsOne",
     10,
     {"SWEEPER_ON", "ROTATE_RIGHT", "MOVE_FORWARD", "BATTERY"},
     "BATTERY 8 10 0"},
    {"SweepingADustPatchSpendsOneMore", 10,
     joined(overThePatch, {"SWEEPER_ON", "MOVE_BACKWARD", "BATTERY"}), "BATTERY 4 10 0"},
    {"DrivingOverADustPatchWithoutSweepingSpendsOne", 10,
     joined(overThePatch, {"MOVE_BACKWARD", "BATTERY"}), "BATTERY 5 10 0"},
    {"StopOffTheDockChargesNothing",
     10,
     {"ROTATE_RIGHT", "MOVE_FORWARD", "STOP", "BATTERY"},
     "BATTERY 8 10 0"},
    {"StopOnTheDockChargesAFiftieth",
     100,
     {"ROTATE_RIGHT", "ROTATE_RIGHT", "ROTATE_RIGHT", "STOP", "BATTERY"},
     "BATTERY 99 100 1"},
    {"ChargingEndsFull",
     100,
     {"ROTATE_RIGHT", "ROTATE_RIGHT", "ROTATE_RIGHT", "STOP", "STOP", "BATTERY"},
     "BATTERY 100 100 0"},
    {"ASmallBatteryChargesAUnitAStop", 2, {"ROTATE_RIGHT", "STOP", "BATTERY"}, "BATTERY 2 2 0"},
    {"EmptyRefusesAMove",
     2,
     {"ROTATE_RIGHT", "MOVE_FORWARD", "MOVE_FORWARD"},
     "ERROR battery empty"},
    {"EmptyRefusesARotation",
     2,
     {"ROTATE_RIGHT", "MOVE_FORWARD", "ROTATE_LEFT"},
     "ERROR battery empty"},
    {"EmptyStaysWhereItStands",
     2,
     {"ROTATE_RIGHT", "MOVE_FORWARD", "MOVE_FORWARD", "ROTATE_LEFT", "STATUS"},
     "STATUS 5 5 3 2 E 0 0 8 2 2"},
    {"EmptyStillSensesAndStops",
     2,
     {"ROTATE_RIGHT", "MOVE_FORWARD", "STOP", "FIND_OBSTACLE"},
     "OBSTACLE 1 0 0 0"},
    {"EmptyAndCarriedToTheDockIsCharging",
     2,
     {"ROTATE_RIGHT", "MOVE_FORWARD", "CARRY_TO_DOCK", "BATTERY"},
     "BATTERY 0 2 1"},
    {"CarriedToTheDockFacesAsAtTheStart",
     2,
     {"ROTATE_RIGHT", "MOVE_FORWARD", "CARRY_TO_DOCK", "STATUS"},
     "STATUS 5 5 2 2 N 0 0 8 2 2"},
    {"EmptyMovesAgainAfterChargingOnTheDock",
     2,
     {"ROTATE_RIGHT", "MOVE_FORWARD", "CARRY_TO_DOCK", "STOP", "ROTATE_RIGHT"},
     "OK"},
    {"EmptyOnTheDockChargesByStopping", 1, {"ROTATE_RIGHT", "STOP", "ROTATE_LEFT"}, "OK"},
    {"ANumberedMotionSpendsToo", 10, {"ROTATE_RIGHT 7", "BATTERY"}, "BATTERY 9 10 1"},
    {"ARepeatedNumberSpendsNothingMore",
     10,
     {"ROTATE_RIGHT 7", "ROTATE_RIGHT 7", "BATTERY"},
     "BATTERY 9 10 1"},
    {"EmptyRefusesANumberedMotion", 1, {"ROTATE_RIGHT 5", "ROTATE_RIGHT 6"}, "ERROR battery empty"},
    {"ARefusedNumberIsCarriedOutOnceCharged",
     1,
     {"ROTATE_RIGHT 5", "ROTATE_RIGHT 6", "STOP", "ROTATE_RIGHT 6"},
     "MOVED 6"},
    {"EndlessAnswersNoBattery", std::nullopt, {"BATTERY"}, "ERROR no battery"},
    {"EndlessNeverRefuses",
     std::nullopt,
     {"ROTATE_RIGHT", "MOVE_FORWARD", "MOVE_BACKWARD", "ROTATE_LEFT"},
     "OK"},
    {"BatteryTakesNoArgument", 10, {"BATTERY 1"}, "ERROR unexpected argument"},
};

// ValuesIn copies the rows; GoogleTest accepts their names only if they are unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, SimulatedBatteryCommands, ::testing::ValuesIn(batteryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits are 1 and maxCapacity: the values just outside throw from the constructor, so no
// simulator can be given such a battery.
TEST(SimulatedBattery, RefusesACapacityOutOfRange) {
    EXPECT_THROW(SimulatedBattery(0), std::invalid_argument);
    EXPECT_THROW(SimulatedBattery(SimulatedBattery::maxCapacity + 1), std::invalid_argument);
    // The upper limit itself is allowed, and the level shows that a new battery starts full.
    EXPECT_EQ(SimulatedBattery(SimulatedBattery::maxCapacity).level(),
              SimulatedBattery::maxCapacity);
}

} // namespace
