#include "SweepingUnit.h"

#include "ConsoleCapture.h"
#include "ScriptedNetwork.h"
#include "TCPNetwork.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using Lines = std::vector<std::string>;

struct SweepingCase {
    const char* name;
    std::function<void(SweepingUnit&)> act;
    Lines lines;
    friend void PrintTo(const SweepingCase& c, std::ostream* out) { *out << c.name; }
};

class SweepingUnitTest : public ::testing::TestWithParam<SweepingCase> {};

TEST_P(SweepingUnitTest, ReportsEachModeAndCleaningStep) {
    const ConsoleCapture console;
    SweepingUnit unit(std::make_shared<TCPNetwork>("127.0.0.1", 0));
    GetParam().act(unit);
    EXPECT_THAT(console.lines(), ElementsAreArray(GetParam().lines));
}

const char* const powerOff = "[SweepingUnit] cannot clean: power off";
const char* const boost = "[SweepingUnit] boost mode";
const char* const normal = "[SweepingUnit] normal mode";
const char* const power100 = "[SweepingUnit] clean with power 100";
const char* const power50 = "[SweepingUnit] clean with power 50";

INSTANTIATE_TEST_SUITE_P(Steps, SweepingUnitTest,
                         ::testing::Values(SweepingCase{"NewUnitIsOff",
                                                        [](SweepingUnit& u) { u.clean(true); },
                                                        {powerOff}},
                                           SweepingCase{"BoostWhenDust",
                                                        [](SweepingUnit& u) {
                                                            u.turnOn();
                                                            u.clean(true);
                                                        },
                                                        {boost, power100}},
                                           SweepingCase{"NormalWithoutDust",
                                                        [](SweepingUnit& u) {
                                                            u.turnOn();
                                                            u.clean(false);
                                                        },
                                                        {normal, power50}},
                                           SweepingCase{
                                               "ModeChosenAfreshEachStep",
                                               [](SweepingUnit& u) {
                                                   u.turnOn();
                                                   u.clean(true);
                                                   u.clean(false);
                                                   u.clean(true);
                                               },
                                               {boost, power100, normal, power50, boost, power100}},
                                           SweepingCase{"SwitchingIsSilentAndOffRefusesAgain",
                                                        [](SweepingUnit& u) {
                                                            u.turnOn();
                                                            u.turnOff();
                                                            u.clean(false);
                                                        },
                                                        {powerOff}},
                                           SweepingCase{"ModesIgnoreThePowerState",
                                                        [](SweepingUnit& u) {
                                                            u.boostMode();
                                                            u.clean(false);
                                                        },
                                                        {boost, powerOff}},
                                           SweepingCase{"PowerSurvivesSwitchingOff",
                                                        [](SweepingUnit& u) {
                                                            u.turnOn();
                                                            u.clean(true);
                                                            u.turnOff();
                                                            u.turnOn();
                                                            u.clean(false);
                                                        },
                                                        {boost, power100, normal, power50}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SweepingUnit, IsOnFollowsTheSwitches) {
    SweepingUnit unit(nullptr);
    EXPECT_FALSE(unit.isOn());
    unit.turnOn();
    unit.turnOn();
    EXPECT_TRUE(unit.isOn());
    unit.turnOff();
    EXPECT_FALSE(unit.isOn());
}

TEST(SweepingUnit, OnlyHoldsItsNetworkAndNeverCallsIt) {
    const ConsoleCapture console;
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 1 1 1 1");
    SweepingUnit unit(network);

    unit.turnOn();
    unit.clean(true);
    unit.turnOff();

    EXPECT_THAT(network->calls(), IsEmpty());
    EXPECT_EQ(network.use_count(), 2);
}

} // namespace
