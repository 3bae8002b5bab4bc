// SPDX-License-Identifier: MIT
#include "BatterySensor.h"

#include "ScriptedNetwork.h"
#include "TCPNetwork.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Checks how BatterySensor turns a network's reply into a reading or into none, and when it asks
// at all. A table of replies drives one parameterized test, in which each row gets a fresh sensor
// and a ScriptedNetwork whose reply changes between two readings. The plain tests cover the on and
// off switch through the network's call log, sensors whose network gives no answer, and the
// rounding of percent().
struct ReplyCase {
    const char* name;
    std::string reply;
    std::optional<BatteryReading> reading;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name for the
    // parameter.
    friend void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }
};

void expectReading(const std::optional<BatteryReading>& actual,
                   const std::optional<BatteryReading>& expected) {
    // A failed ASSERT leaves only this function, which keeps the lines below from reading an empty
    // optional; the calling test goes on.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected) {
        EXPECT_EQ(actual->charge, expected->charge);
        EXPECT_EQ(actual->capacity, expected->capacity);
        EXPECT_EQ(actual->charging, expected->charging);
    }
}

class BatteryReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// Each reply follows a good one, so a failed reading must be unknown rather
// than the earlier reading, or a full or empty battery.
TEST_P(BatteryReplyTest, ReadsTheReplyOrKnowsNothing) {
    const auto network = std::make_shared<ScriptedNetwork>("BATTERY 7 10 0");
    BatterySensor sensor(network);
    sensor.turnOn();
    expectReading(sensor.findBattery(), BatteryReading{7, 10, false});

    network->setReply(GetParam().reply);
    expectReading(sensor.findBattery(), GetParam().reading);
}

// Defined ahead of the table, which copies it during static initialisation; within one source file
// that runs in order of definition.
const std::optional<BatteryReading> unknown;

// The rows pair limits with their neighbours: 300 of 300 is read, 11 of 10 is not. The
// out-of-range row uses the same number twice, so that it cannot fail merely for a charge above
// the capacity.
const ReplyCase replies[] = {
    {"Plain", "BATTERY 120 300 0", BatteryReading{120, 300, false}},
    {"Charging", "BATTERY 120 300 1", BatteryReading{120, 300, true}},
    {"Empty", "BATTERY 0 300 0", BatteryReading{0, 300, false}},
    {"Full", "BATTERY 300 300 0", BatteryReading{300, 300, false}},
    {"LooseWhiteSpaceAndLineEnd", " \tBATTERY  5\t10 1\n", BatteryReading{5, 10, true}},
    {"TextAfterIsIgnored", "BATTERY 5 10 1 volts", BatteryReading{5, 10, true}},
    {"EmptyReply", "", unknown},
    {"KeywordAlone", "BATTERY", unknown},
    {"NoChargingFlag", "BATTERY 5 10", unknown},
    {"AWordForTheCharge", "BATTERY half 10 0", unknown},
    {"LowerCaseKeyword", "battery 5 10 0", unknown},
    {"AnotherAnswer", "DUST 1", unknown},
    {"TheSimulatorsError", "ERROR no battery", unknown},
    {"NegativeCharge", "BATTERY -1 10 0", unknown},
    {"ChargeAboveCapacity", "BATTERY 11 10 0", unknown},
    {"ZeroCapacity", "BATTERY 0 0 0", unknown},
    {"ChargingFlagNotABit", "BATTERY 5 10 2", unknown},
    {"ChargeOutOfRange", "BATTERY 99999999999 99999999999 0", unknown},
};

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, BatteryReplyTest, ::testing::ValuesIn(replies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatterySensor, AsksOnlyWhileOnAndSwitchingSendsNothing) {
    const auto network = std::make_shared<ScriptedNetwork>("BATTERY 7 10 0");
    BatterySensor sensor(network);
    EXPECT_FALSE(sensor.isOn());
    EXPECT_FALSE(sensor.findBattery());
    sensor.turnOn();
    sensor.turnOff();
    EXPECT_FALSE(sensor.findBattery());
    // The log is still empty after two readings while off and a switch on and off, so none of
    // these reached the network.
    EXPECT_THAT(network->calls(), IsEmpty());

    sensor.turnOn();
    EXPECT_TRUE(sensor.findBattery());
    // ElementsAre matches the whole log: one request, and no connect or send from switching on.
    EXPECT_THAT(network->calls(), ElementsAre("network.request BATTERY"));
}

TEST(BatterySensor, WithoutAnAnsweringNetworkKnowsNothing) {
    // A null network is allowed and gives no reading, even when the sensor is on.
    BatterySensor none(nullptr);
    none.turnOn();
    EXPECT_FALSE(none.findBattery());
    BatterySensor placeholder(std::make_shared<TCPNetwork>("127.0.0.1", 9000));
    placeholder.turnOn();
    EXPECT_FALSE(placeholder.findBattery());
}

TEST(BatteryReading, PercentRoundsDownAndReachesTheEndsOnlyThere) {
    // The extra parentheses keep the macro from splitting its arguments at the commas in the
    // braces. One of 300 is 0.33 percent and gives 0; 299 of 300 is 99.67 and gives 99, so 100
    // means full.
    EXPECT_EQ((BatteryReading{0, 300, false}.percent()), 0);
    EXPECT_EQ((BatteryReading{1, 300, false}.percent()), 0);
    EXPECT_EQ((BatteryReading{299, 300, false}.percent()), 99);
    EXPECT_EQ((BatteryReading{300, 300, false}.percent()), 100);
    EXPECT_EQ((BatteryReading{1000000, 1000000, false}.percent()), 100);
}

} // namespace
