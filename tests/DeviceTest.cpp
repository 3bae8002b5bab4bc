/*
 * Checks the devices by what they print and answer: the interface defaults, the drive motor, the
 * sweeping unit, the dust sensor and the TCP network. Most tests start a console capture, act on a
 * device and compare the captured lines in order. The sweeping unit and the dust sensor are driven
 * by tables of cases, each of which carries its own action or factory and the expected output. A
 * scripted network that logs its calls shows that the devices keep their network without using it.
 */
#include "AbstractCleaningUnit.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "ConsoleCapture.h"
#include "DriveMotor.h"
#include "DustSensor.h"
#include "ScriptedNetwork.h"
#include "SweepingUnit.h"
#include "TCPNetwork.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using Lines = std::vector<std::string>;

// Exposes the state that the device interfaces share, and calls the bodies
// that the two sensor interfaces give their switches.
class InterfaceProbe final : public AbstractCleaningUnit {
public:
    // Returns the inherited flag directly, so the test sees the value the base class starts with.
    bool isOn() const override { return on; }
    void turnOn() override {}
    void turnOff() override {}
    void clean(bool) override {}
    void boostMode() override {}
    void normalMode() override {}
    std::int32_t powerLevel() const { return power; }
};

// Its overrides name the base class explicitly, since the base bodies are what is tested and a
// plain call would come back to the override itself.
class DustProbe final : public AbstractDustSensor {
public:
    bool isOn() const override { return AbstractDustSensor::isOn(); }
    void turnOn() override { AbstractDustSensor::turnOn(); }
    void turnOff() override { AbstractDustSensor::turnOff(); }
    bool findDust() override { return dust; }
};

// Forwards its switches in the same way, and returns the inherited reading unchanged so that its
// starting value can be compared.
class ObstacleProbe final : public AbstractObstacleSensor {
public:
    bool isOn() const override { return AbstractObstacleSensor::isOn(); }
    void turnOn() override { AbstractObstacleSensor::turnOn(); }
    void turnOff() override { AbstractObstacleSensor::turnOff(); }
    ObstacleReading findObstacle() override { return obstacles; }
};

TEST(DeviceInterfaces, StartOffWithZeroPowerNoDustAndNoObstacles) {
    InterfaceProbe unit;
    DustProbe dust;
    ObstacleProbe obstacle;
    EXPECT_FALSE(unit.isOn());
    EXPECT_FALSE(dust.isOn());
    EXPECT_FALSE(obstacle.isOn());
    EXPECT_EQ(unit.powerLevel(), 0);
    EXPECT_FALSE(dust.findDust());
    // Without the extra parentheses the preprocessor would take the commas in the braces as
    // separators between macro arguments.
    EXPECT_EQ(obstacle.findObstacle(), (ObstacleReading{0, 0, 0, 0}));
}

TEST(DeviceInterfaces, ObstacleSensorSwitchBodiesReportAndDustSensorBodiesAreSilent) {
    const ConsoleCapture console;
    DustProbe dust;
    ObstacleProbe obstacle;

    dust.turnOn();
    EXPECT_TRUE(dust.isOn());
    dust.turnOff();
    EXPECT_FALSE(dust.isOn());
    // Checked before the obstacle sensor is switched, because the capture covers both sensors and
    // could not tell them apart later.
    EXPECT_EQ(console.text(), "");

    obstacle.turnOn();
    EXPECT_TRUE(obstacle.isOn());
    EXPECT_EQ(console.text(), "[ObstacleSensor] turn on\n");
    obstacle.turnOff();
    EXPECT_FALSE(obstacle.isOn());
    // text() returns everything since the capture began, so both lines are expected here.
    EXPECT_EQ(console.text(), "[ObstacleSensor] turn on\n[ObstacleSensor] turn off\n");
}

TEST(DriveMotor, WritesOneLinePerCommandInCallOrder) {
    const ConsoleCapture console;
    // An empty network is enough, as the commands below only write to the console.
    DriveMotor motor(nullptr);

    motor.moveForward();
    motor.moveBackward();
    // Stopping twice must give two lines: the motor does not drop a repeated command.
    motor.stop();
    motor.stop();
    motor.rotateRight();
    motor.rotateLeft();

    EXPECT_EQ(console.text(), "[DriveMotor] move forward\n"
                              "[DriveMotor] move backward\n"
                              "[DriveMotor] stop\n"
                              "[DriveMotor] stop\n"
                              "[DriveMotor] rotate right\n"
                              "[DriveMotor] rotate left\n");
}

// One row of the sweeping table: act runs on a fresh unit that is off, and lines is the complete
// output expected from it.
struct SweepingCase {
    const char* name;
    std::function<void(SweepingUnit&)> act;
    Lines lines;
    // GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const SweepingCase& c, std::ostream* out) { *out << c.name; }
};

class SweepingUnitTest : public ::testing::TestWithParam<SweepingCase> {};

TEST_P(SweepingUnitTest, ReportsEachModeAndCleaningStep) {
    const ConsoleCapture console;
    SweepingUnit unit(std::make_shared<TCPNetwork>("127.0.0.1", 0));
    GetParam().act(unit);
    // Compares all lines in order, so an extra, missing or swapped line fails the case.
    EXPECT_THAT(console.lines(), ElementsAreArray(GetParam().lines));
}

const char* const powerOff = "[SweepingUnit] cannot clean: power off";
const char* const boost = "[SweepingUnit] boost mode";
const char* const normal = "[SweepingUnit] normal mode";
const char* const power100 = "[SweepingUnit] clean with power 100";
const char* const power50 = "[SweepingUnit] clean with power 50";

// Each clean first picks the mode from the dust flag and then reports the power: true gives boost
// and 100, false gives normal and 50. A unit that is off prints only the refusal, with no mode
// line. The last argument names each test after its row, so names must be unique and hold only
// characters GoogleTest accepts.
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
                                                   // The flags true, false, true give powers 100, 50,
                                                   // 100, so an earlier boost does not carry over into
                                                   // the next step.
                                                   u.turnOn();
                                                   u.clean(true);
                                                   u.clean(false);
                                                   u.clean(true);
                                               },
                                               {boost, power100, normal, power50, boost, power100}},
                                           SweepingCase{"SwitchingIsSilentAndOffRefusesAgain",
                                                        [](SweepingUnit& u) {
                                                            // Only the refusal is expected, which shows that
                                                            // neither switch writes a line.
                                                            u.turnOn();
                                                            u.turnOff();
                                                            u.clean(false);
                                                        },
                                                        {powerOff}},
                                           SweepingCase{"ModesIgnoreThePowerState",
                                                        [](SweepingUnit& u) {
                                                            // The unit was never turned on, yet the mode line
                                                            // appears; only clean checks the power state.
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
                                                            // After the unit has been off and on again, a step
                                                            // without dust selects normal mode and reports 50,
                                                            // even though the last step ran at 100.
                                                            u.clean(false);
                                                        },
                                                        {boost, power100, normal, power50}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SweepingUnit, IsOnFollowsTheSwitches) {
    SweepingUnit unit(nullptr);
    EXPECT_FALSE(unit.isOn());
    unit.turnOn();
    // Turning on twice leaves the unit on, so the switch sets the state rather than toggling it.
    unit.turnOn();
    EXPECT_TRUE(unit.isOn());
    unit.turnOff();
    EXPECT_FALSE(unit.isOn());
}

// One row of the dust table: make builds the sensor anew for the test, switchOn decides whether it
// is turned on, and line and found are what each query must print and return.
struct DustCase {
    const char* name;
    std::function<std::shared_ptr<DustSensor>()> make;
    bool switchOn;
    const char* line;
    bool found;
    friend void PrintTo(const DustCase& c, std::ostream* out) { *out << c.name; }
};

class DustSensorTest : public ::testing::TestWithParam<DustCase> {};

TEST_P(DustSensorTest, AnswersItsFixedReadingWhileOnAndFalseWhileOff) {
    const DustCase& c = GetParam();
    const auto sensor = c.make();
    EXPECT_FALSE(sensor->isOn());
    if (c.switchOn) {
        sensor->turnOn();
    }
    // The capture starts after the switch, so it holds the output of the queries alone.
    const ConsoleCapture console;
    // Asking twice shows that a query does not use up or change the reading; each one writes its
    // own line.
    for (int query = 0; query < 2; ++query) {
        EXPECT_EQ(sensor->findDust(), c.found);
    }
    EXPECT_THAT(console.lines(), ElementsAre(c.line, c.line));
}

const char* const dustOff = "[DustSensor] cannot find dust: power off";
const char* const dustTrue = "[DustSensor] dust detected: true";
const char* const dustFalse = "[DustSensor] dust detected: false";

// A sensor built on a network, even an empty one, answers false, while one built from a bool
// answers that value. The empty pointer is typed so that it selects the network constructor. A
// fixed true still answers false while the sensor is off, with the power-off line in place of the
// reading.
INSTANTIATE_TEST_SUITE_P(
    Readings, DustSensorTest,
    ::testing::Values(
        DustCase{"OnTcpNetwork",
                 [] { return std::make_shared<DustSensor>(std::make_shared<TCPNetwork>("", 0)); },
                 true, dustFalse, false},
        DustCase{"OnEmptyNetwork",
                 [] { return std::make_shared<DustSensor>(std::shared_ptr<AbstractNetwork>()); },
                 true, dustFalse, false},
        DustCase{"FixedTrueWhileOff", [] { return std::make_shared<DustSensor>(true); }, false,
                 dustOff, false},
        DustCase{"FixedTrueWhileOn", [] { return std::make_shared<DustSensor>(true); }, true,
                 dustTrue, true},
        DustCase{"FixedFalseWhileOn", [] { return std::make_shared<DustSensor>(false); }, true,
                 dustFalse, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DustSensor, SwitchingIsSilentAndOffAnswersFalseAgain) {
    DustSensor sensor(true);
    const ConsoleCapture console;
    sensor.turnOn();
    sensor.turnOff();
    EXPECT_EQ(console.text(), "");
    // The sensor was built with true, so false here can only come from its being off.
    EXPECT_FALSE(sensor.findDust());
    EXPECT_THAT(console.lines(), ElementsAre(dustOff));
}

TEST(Devices, OnlyHoldTheirNetworkAndNeverCallIt) {
    const ConsoleCapture console;
    // The scripted reply reports obstacles on all sides, but no device asks for it; the dust query
    // below still answers false.
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 1 1 1 1");
    DriveMotor motor(network);
    SweepingUnit unit(network);
    DustSensor dust(network);
    unit.turnOn();
    dust.turnOn();

    motor.moveForward();
    motor.rotateLeft();
    unit.clean(true);
    EXPECT_FALSE(dust.findDust());
    unit.turnOff();
    dust.turnOff();

    EXPECT_THAT(network->calls(), IsEmpty());
    // Four owners: the local pointer, the motor, the unit and the dust sensor. A device that
    // dropped its pointer or kept a second copy would change the count.
    EXPECT_EQ(network.use_count(), 4);
}

TEST(TCPNetwork, AnswersEveryRequestWithTheEmptyString) {
    // Held through the base type, so the calls go through the interface that the devices use.
    const std::shared_ptr<AbstractNetwork> network = std::make_shared<TCPNetwork>("", 0);
    network->send("MOVE");
    network->connect();
    // Connecting a second time must be harmless, and sending before the first connect must be too.
    network->connect();
    for (const char* message : {"FIND_OBSTACLE", "", "anything else"}) {
        EXPECT_EQ(network->request(message), "");
    }
}

} // namespace
