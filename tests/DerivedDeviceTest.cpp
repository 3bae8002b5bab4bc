/*
 * Subclasses the concrete devices and the network link, and checks that the base classes respect
 * what the subclasses change. One group overrides virtual operations such as isOn() and expects
 * the inherited queries to go through them; another writes inherited fields directly and expects
 * the base code to use those values. A derived motor is then run inside a robot built from
 * devices, where its log must match the console output. The last test releases a derived network
 * through a pointer to its interface. Console text is compared line by line, so where a capture
 * starts decides which lines a test has to expect.
 */
#include "AbstractNetwork.h"
#include "CallLog.h"
#include "CleaningController.h"
#include "ConsoleCapture.h"
#include "DriveMotor.h"
#include "DustSensor.h"
#include "ObstacleSensor.h"
#include "RVC.h"
#include "ScriptedNetwork.h"
#include "SweepingUnit.h"
#include "TCPNetwork.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// --- the devices call their own operations through the virtual interface ---

// Answers isOn() as told, whatever `on` holds, and selects its own power
// levels without a line of its own.
class OverridingUnit : public SweepingUnit {
public:
    explicit OverridingUnit(bool answer) : SweepingUnit(nullptr), answer(answer) {}

    bool isOn() const override { return answer; }
    // Without this override, clean(true) leaves the power at 100, as a later test expects, so 120
    // in the console line shows that the override ran.
    void boostMode() override {
        modes.emplace_back("boost");
        power = 120;
    }
    void normalMode() override {
        modes.emplace_back("normal");
        power = 60;
    }

    // The levels that clean() selected, in order; it stays empty when clean() refuses before
    // choosing one.
    Lines modes;

private:
    bool answer;
};

// In each row switchedOn and answer are opposites, so a clean() that read the field `on` instead
// of calling isOn() would give the wrong result in every case.
struct UnitCase {
    const char* name;
    bool switchedOn; // what `on` holds
    bool answer;     // what the override of isOn() says
    bool dust;
    Lines modes;
    Lines console;
};

// GoogleTest uses this operator to print a failing case by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const UnitCase& c) {
    return out << c.name;
}

class SweepingUnitOverride : public ::testing::TestWithParam<UnitCase> {};

TEST_P(SweepingUnitOverride, CleanFollowsTheOverriddenOperations) {
    const UnitCase& c = GetParam();
    OverridingUnit unit(c.answer);
    // Done before the capture starts, so a line written by turnOn() does not count among those
    // expected from clean().
    if (c.switchedOn) {
        unit.turnOn();
    }
    const ConsoleCapture console;
    unit.clean(c.dust);
    EXPECT_EQ(unit.modes, c.modes);
    EXPECT_EQ(console.lines(), c.console);
}

// In the first row the unit was never switched on, but the override says it is: dust selects
// boost, boost sets 120, and the line reports 120. In the last two rows the unit is on but the
// override denies it, so no level is chosen and only the refusal is written.
const UnitCase unitCases[] = {
    {"OnByOverrideWithDust", false, true, true, {"boost"}, {"[SweepingUnit] clean with power 120"}},
    {"OnByOverrideWithoutDust",
     false,
     true,
     false,
     {"normal"},
     {"[SweepingUnit] clean with power 60"}},
    {"OffByOverrideWithDust", true, false, true, {}, {"[SweepingUnit] cannot clean: power off"}},
    {"OffByOverrideWithoutDust",
     true,
     false,
     false,
     {},
     {"[SweepingUnit] cannot clean: power off"}},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, so a new row's name has to keep to that.
INSTANTIATE_TEST_SUITE_P(Table, SweepingUnitOverride, ::testing::ValuesIn(unitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sensors whose isOn() answers as told, whatever `on` holds.
class OverridingDustSensor : public DustSensor {
public:
    OverridingDustSensor(bool dust, bool answer) : DustSensor(dust), answer(answer) {}
    bool isOn() const override { return answer; }

private:
    bool answer;
};

class OverridingObstacleSensor : public ObstacleSensor {
public:
    // Two constructors, because the base takes its obstacles either from a network reply or from a
    // fixed reading, and both paths must ask isOn().
    OverridingObstacleSensor(std::shared_ptr<AbstractNetwork> network, bool answer)
        : ObstacleSensor(std::move(network)), answer(answer) {}
    OverridingObstacleSensor(const ObstacleReading& reading, bool answer)
        : ObstacleSensor(reading), answer(answer) {}
    bool isOn() const override { return answer; }

private:
    bool answer;
};

// Both sensors have something to report: dust, and obstacles front, right
// and left, by reply or by fixed reading.
struct SensorCase {
    const char* name;
    bool switchedOn;
    bool answer;
    bool foundDust;        // what findDust answers
    std::string dustLine;  // what findDust writes
    ObstacleReading found; // what findObstacle answers, networked or fixed
    Lines requests;        // what the networked obstacle sensor asks
};

std::ostream& operator<<(std::ostream& out, const SensorCase& c) {
    return out << c.name;
}

class SensorOverride : public ::testing::TestWithParam<SensorCase> {};

TEST_P(SensorOverride, QueriesFollowTheOverriddenIsOn) {
    const SensorCase& c = GetParam();
    // The reading is always dust, so an answer of false can only come from the power check.
    OverridingDustSensor dust(true, c.answer);
    // The four numbers stand for front, right, back and left, so this reply and the fixed reading
    // below describe the same surroundings and both sensors share one expected answer.
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 1 1 0 1");
    OverridingObstacleSensor networked(network, c.answer);
    OverridingObstacleSensor fixed(ObstacleReading{1, 1, 0, 1}, c.answer);
    if (c.switchedOn) {
        dust.turnOn();
        networked.turnOn();
        fixed.turnOn();
    }
    const ConsoleCapture console;
    EXPECT_EQ(dust.findDust(), c.foundDust);
    EXPECT_EQ(networked.findObstacle(), c.found);
    EXPECT_EQ(fixed.findObstacle(), c.found);
    // The dust sensor's line must be the only one, so the two obstacle queries have to stay silent
    // whether the sensor counts as on or off.
    EXPECT_EQ(console.lines(), Lines{c.dustLine});
    // In the row that switches the sensors on but answers off, this list is empty: neither
    // turnOn() nor the refused query may send a request.
    EXPECT_EQ(network->calls(), c.requests);
}

// Again the override contradicts the field in both rows. A sensor that counts as off answers all
// clear, 0 0 0 0, although its source reports 1 1 0 1.
const SensorCase sensorCases[] = {
    {"OffByOverrideWhileOn",
     true,
     false,
     false,
     "[DustSensor] cannot find dust: power off",
     {0, 0, 0, 0},
     {}},
    {"OnByOverrideWhileOff",
     false,
     true,
     true,
     "[DustSensor] dust detected: true",
     {1, 1, 0, 1},
     {"network.request FIND_OBSTACLE"}},
};

INSTANTIATE_TEST_SUITE_P(Table, SensorOverride, ::testing::ValuesIn(sensorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a derived device reads and writes the state of its base ---------------

class UnitWithState : public SweepingUnit {
public:
    UnitWithState() : SweepingUnit(nullptr) {}
    // Writes the field without going through turnOn() or turnOff(), so what follows depends on the
    // field alone.
    void setOn(bool state) { on = state; }
    bool onState() const { return on; }
    std::int32_t powerLevel() const { return power; }
    // Leaves the power the host set, and writes no line of its own.
    void normalMode() override {}
    void setPower(std::int32_t level) { power = level; }
};

TEST(DerivedDeviceState, SweepingUnitUsesTheOnAndPowerItsSubclassWrote) {
    UnitWithState unit;
    unit.turnOn();
    EXPECT_TRUE(unit.onState());
    // Dust selects the inherited boost level, which sets 100. The call comes before the capture,
    // so its line is not among those expected below.
    unit.clean(true);
    EXPECT_EQ(unit.powerLevel(), 100);

    const ConsoleCapture console;
    // The overridden normalMode() changes nothing, so clean(false) must report this 7 and not a
    // level of the base's own.
    unit.setPower(7);
    unit.clean(false);
    unit.setOn(false);
    EXPECT_FALSE(unit.isOn());
    unit.clean(false);
    unit.setOn(true);
    // Reports 7 once more, which shows that the refused call in between left the power untouched.
    unit.clean(false);
    EXPECT_THAT(console.lines(), ElementsAre("[SweepingUnit] clean with power 7",
                                             "[SweepingUnit] cannot clean: power off",
                                             "[SweepingUnit] clean with power 7"));
}

class DustSensorWithState : public DustSensor {
public:
    explicit DustSensorWithState(std::shared_ptr<AbstractNetwork> network)
        : DustSensor(std::move(network)) {}
    void setOn(bool state) { on = state; }
    void setDust(bool reading) { dust = reading; }
    bool dustReading() const { return dust; }
};

TEST(DerivedDeviceState, DustSensorAnswersTheOnAndDustItsSubclassWrote) {
    DustSensorWithState sensor(std::make_shared<TCPNetwork>("", 0));
    // A sensor built on a network starts without dust, before anything has been read or written.
    EXPECT_FALSE(sensor.dustReading());
    const ConsoleCapture console;
    sensor.setOn(true);
    sensor.setDust(true);
    // The answer must come from the field just written: findDust() may not replace it with a value
    // of its own.
    EXPECT_TRUE(sensor.findDust());
    sensor.setDust(false);
    EXPECT_FALSE(sensor.findDust());
    sensor.setOn(false);
    // The dust field is already false here, so it is the power-off line expected below that tells
    // this refusal from a reading without dust.
    EXPECT_FALSE(sensor.findDust());
    EXPECT_THAT(console.lines(),
                ElementsAre("[DustSensor] dust detected: true", "[DustSensor] dust detected: false",
                            "[DustSensor] cannot find dust: power off"));
}

class ObstacleSensorWithState : public ObstacleSensor {
public:
    using ObstacleSensor::ObstacleSensor;
    void setOn(bool state) { on = state; }
    void setObstacles(const ObstacleReading& reading) { obstacles = reading; }
    ObstacleReading lastReading() const { return obstacles; }
};

TEST(DerivedDeviceState, ObstacleSensorUsesTheOnAndObstaclesItsSubclassWrote) {
    ObstacleSensorWithState fixed(ObstacleReading{0, 2, 0, 0});
    // A fixed reading is kept as given: the 2 is not reduced to 1, unlike the numbers of a network
    // reply further down.
    EXPECT_EQ(fixed.lastReading(), (ObstacleReading{0, 2, 0, 0}));
    fixed.setOn(true);
    fixed.setObstacles({1, 0, 0, 1});
    EXPECT_EQ(fixed.findObstacle(), (ObstacleReading{1, 0, 0, 1}));
    fixed.setOn(false);
    // Switched off, the sensor answers all clear, although the stored reading still has obstacles
    // in front and on the left.
    EXPECT_EQ(fixed.findObstacle(), (ObstacleReading{0, 0, 0, 0}));

    // What a reply stored is there for the subclass to read; a bad reply
    // leaves what the subclass wrote.
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 0 5 0 -1");
    ObstacleSensorWithState networked(network);
    networked.setOn(true);
    // Each non-zero number in a reply becomes 1, negative ones too, so 0 5 0 -1 turns into 0 1 0
    // 1. The same reduced reading must be stored.
    EXPECT_EQ(networked.findObstacle(), (ObstacleReading{0, 1, 0, 1}));
    EXPECT_EQ(networked.lastReading(), (ObstacleReading{0, 1, 0, 1}));
    // Differs both from the last good reply and from all clear, so the final check can tell a kept
    // value from a restored or cleared one.
    networked.setObstacles({1, 1, 1, 0});
    network->setReply("garbage");
    // After a reply that cannot be read, the answer is all clear while the stored reading stays as
    // it was, so the two differ from here on.
    EXPECT_EQ(networked.findObstacle(), (ObstacleReading{0, 0, 0, 0}));
    EXPECT_EQ(networked.lastReading(), (ObstacleReading{1, 1, 1, 0}));
}

// --- a derived drive motor inside a robot assembled from devices -----------

// Logs each motion besides printing it, as a motor that also drives real
// hardware would send it on.
class RecordingMotor : public DriveMotor {
public:
    RecordingMotor() : DriveMotor(nullptr) {}

    void moveForward() override {
        // The base prints before the log entry is added, here and in the other overrides. Once the
        // log has reached a given size, the console lines for those motions have therefore been
        // written.
        DriveMotor::moveForward();
        log->add("motor.moveForward");
    }
    void moveBackward() override {
        DriveMotor::moveBackward();
        log->add("motor.moveBackward");
    }
    void stop() override {
        DriveMotor::stop();
        log->add("motor.stop");
    }
    void rotateRight() override {
        DriveMotor::rotateRight();
        log->add("motor.rotateRight");
    }
    void rotateLeft() override {
        DriveMotor::rotateLeft();
        log->add("motor.rotateLeft");
    }

    // Filled on the loop's thread while the test's thread waits for it to reach a size.
    const std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
};

// The call a motor's console line stands for.
std::string callOf(const std::string& motion) {
    const std::pair<const char*, const char*> calls[] = {{"move forward", "motor.moveForward"},
                                                         {"move backward", "motor.moveBackward"},
                                                         {"stop", "motor.stop"},
                                                         {"rotate right", "motor.rotateRight"},
                                                         {"rotate left", "motor.rotateLeft"}};
    for (const auto& [line, call] : calls) {
        if (motion == line) {
            return call;
        }
    }
    // Matches no logged call, so a motion text missing from the table fails the comparison and
    // shows the text in the message.
    return "unknown motion: " + motion;
}

struct MotionCase {
    const char* name;
    std::string reply;
    // The motions up to and including the first move forward; what the loop does afterwards is not
    // fixed here.
    Lines firstIteration;
};

std::ostream& operator<<(std::ostream& out, const MotionCase& c) {
    return out << c.name;
}

class DerivedMotorInARobot : public ::testing::TestWithParam<MotionCase> {};

TEST_P(DerivedMotorInARobot, DriveControllerCallsTheOverrides) {
    const MotionCase& c = GetParam();
    // Declared first, so it captures from before the loop starts and is destroyed after the
    // controller and the devices.
    const ConsoleCapture console;
    const auto motor = std::make_shared<RecordingMotor>();
    // One scripted link serves the sweeping unit and both sensors, while the motor has none and
    // reaches only the console and its log.
    const auto network = std::make_shared<ScriptedNetwork>(c.reply);
    const auto controller = std::make_shared<CleaningController>(
        motor, std::make_shared<SweepingUnit>(network), std::make_shared<DustSensor>(network),
        std::make_shared<ObstacleSensor>(network));
    {
        RVC robot(controller);
        robot.powerOn();
        robot.startCleaning();
        // An expectation and not an assertion, so that the robot is still stopped and switched off
        // when the motions do not arrive in time.
        EXPECT_TRUE(motor->log->waitForSize(c.firstIteration.size(), 10s));
        robot.stopCleaning();
        robot.powerOff();
    }
    // The log and the console are compared in full below, so the loop must have ended first; a
    // motion between the two readings would make them differ.
    ASSERT_TRUE(controller->waitUntilIdle(10s)) << "the loop did not end";

    const Lines motions = motor->log->snapshot();
    // Must stop the test when it fails, because the range built next would otherwise run past the
    // end of the vector.
    ASSERT_GE(motions.size(), c.firstIteration.size());
    // Only the beginning is compared: the loop may start another iteration, or stop the motor
    // while winding down, before it ends.
    EXPECT_EQ(Lines(motions.begin(),
                    motions.begin() + static_cast<std::ptrdiff_t>(c.firstIteration.size())),
              c.firstIteration);
    // Every motion the overrides recorded was also printed, in the same order.
    Lines printed;
    const std::string prefix = "[DriveMotor] ";
    for (const std::string& line : console.lines()) {
        // True when the line starts with the prefix. The other devices write to the same console,
        // and their lines are passed over.
        if (line.rfind(prefix, 0) == 0) {
            printed.push_back(callOf(line.substr(prefix.size())));
        }
    }
    EXPECT_EQ(printed, motions);
}

// With both sides free the robot turns left, and with the left blocked it turns right. In the last
// row front, right and left are all blocked, so it stops, backs up, stops again and turns left
// before moving on.
const MotionCase motionCases[] = {
    {"Clear", "OBSTACLE 0 0 0 0", {"motor.moveForward"}},
    {"FrontBlocked", "OBSTACLE 1 0 0 0", {"motor.stop", "motor.rotateLeft", "motor.moveForward"}},
    {"FrontAndLeftBlocked",
     "OBSTACLE 1 0 0 1",
     {"motor.stop", "motor.rotateRight", "motor.moveForward"}},
    {"OnlyTheBackClear",
     "OBSTACLE 1 1 0 1",
     {"motor.stop", "motor.moveBackward", "motor.stop", "motor.rotateLeft", "motor.moveForward"}},
};

INSTANTIATE_TEST_SUITE_P(Table, DerivedMotorInARobot, ::testing::ValuesIn(motionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a derived network, held and released through the interface ------------

// A link that answers the obstacle request and says when it is destroyed.
class AnsweringNetwork : public TCPNetwork {
public:
    explicit AnsweringNetwork(std::function<void()> onDestruction)
        : TCPNetwork("127.0.0.1", 9000), onDestruction(std::move(onDestruction)) {}
    // Calls the function without checking it, so the function must not be empty: the exception
    // thrown by an empty one would leave a destructor and end the program.
    ~AnsweringNetwork() override { onDestruction(); }
    // Copying and moving are ruled out because each further object would report its own
    // destruction, and the count would no longer stand for one link.
    AnsweringNetwork(const AnsweringNetwork&) = delete;
    AnsweringNetwork& operator=(const AnsweringNetwork&) = delete;
    AnsweringNetwork(AnsweringNetwork&&) = delete;
    AnsweringNetwork& operator=(AnsweringNetwork&&) = delete;

    std::string request(const std::string& message) override {
        return message == "FIND_OBSTACLE" ? "OBSTACLE 1 0 0 0" : TCPNetwork::request(message);
    }

private:
    std::function<void()> onDestruction;
};

TEST(DerivedNetwork, IsDestroyedThroughTheInterfaceWhenItsLastDeviceGoes) {
    // Captured by reference in the network's callback, and declared before the network and the
    // devices so that it outlives them all.
    int destroyed = 0;
    // Built from a plain pointer to the interface: the deleter knows only
    // AbstractNetwork, so only the virtual destructor reaches the subclass.
    std::shared_ptr<AbstractNetwork> network(
        static_cast<AbstractNetwork*>(new AnsweringNetwork([&destroyed] { ++destroyed; })));
    auto sensor = std::make_shared<ObstacleSensor>(network);
    auto motor = std::make_shared<DriveMotor>(network);
    auto unit = std::make_shared<SweepingUnit>(network);
    auto dust = std::make_shared<DustSensor>(network);
    // Gives up the test's own reference, so from here on the four devices alone keep the link
    // alive.
    network.reset();

    // A sensor that is off answers all clear without asking, so it has to be on for the reply 1 0
    // 0 0 to show that the request reached the subclass.
    sensor->turnOn();
    EXPECT_EQ(sensor->findObstacle(), (ObstacleReading{1, 0, 0, 0}));
    sensor.reset();
    motor.reset();
    unit.reset();
    // Three of the four owners are gone, but the dust sensor still holds the link, so nothing may
    // have been destroyed yet.
    EXPECT_EQ(destroyed, 0);
    dust.reset();
    // Exactly one: the last owner's release destroys the link, and the subclass destructor runs a
    // single time.
    EXPECT_EQ(destroyed, 1);
}

} // namespace
