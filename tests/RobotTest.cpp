#include "AbstractCleaningController.h"
#include "RVC.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAreArray;

namespace {

// A controller that logs the robot's calls and can be told to fail.
class LoggingController final : public AbstractCleaningController {
public:
    void run() override { record("run"); }
    void stop() override { record("stop"); }
    void turnOnDeviceComponents() override { record("turnOn"); }
    void turnOffDeviceComponents() override { record("turnOff"); }
    bool isCleaning() const override {
        ADD_FAILURE() << "the robot never asks whether it is cleaning";
        return false;
    }

    std::vector<std::string> calls;
    std::string failOn;

private:
    void record(const std::string& call) {
        calls.push_back(call);
        if (call == failOn) {
            throw std::runtime_error(call + " failed");
        }
    }
};

enum class Op { powerOn, powerOff, start, stop };

struct RobotCase {
    friend void PrintTo(const RobotCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    std::vector<Op> ops;
    std::vector<std::string> calls;
    bool onAfterwards;
};

class RobotCallTable : public ::testing::TestWithParam<RobotCase> {};

TEST_P(RobotCallTable, TurnsHostCallsIntoControllerCalls) {
    auto controller = std::make_shared<LoggingController>();
    RVC robot(controller);
    for (const Op op : GetParam().ops) {
        switch (op) {
        case Op::powerOn:
            robot.powerOn();
            break;
        case Op::powerOff:
            robot.powerOff();
            break;
        case Op::start:
            robot.startCleaning();
            break;
        case Op::stop:
            robot.stopCleaning();
            break;
        }
    }
    EXPECT_THAT(controller->calls, ElementsAreArray(GetParam().calls));
    EXPECT_EQ(robot.isOn(), GetParam().onAfterwards);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RobotCallTable,
    ::testing::Values(RobotCase{"New", {}, {}, false},
                      RobotCase{"PowerOnTwice", {Op::powerOn, Op::powerOn}, {"turnOn"}, true},
                      RobotCase{"StartWhileOff", {Op::start}, {}, false},
                      RobotCase{"StartTwiceWhileOn",
                                {Op::powerOn, Op::start, Op::start},
                                {"turnOn", "run", "run"},
                                true},
                      RobotCase{"StopWhileOff", {Op::stop}, {"stop"}, false},
                      RobotCase{"StopWhileOn", {Op::powerOn, Op::stop}, {"turnOn", "stop"}, true},
                      RobotCase{"PowerOffWhileOn",
                                {Op::powerOn, Op::powerOff},
                                {"turnOn", "stop", "turnOff"},
                                false},
                      RobotCase{"PowerOffWhileOff", {Op::powerOff}, {}, false},
                      RobotCase{"PowerCycle",
                                {Op::powerOn, Op::powerOff, Op::powerOn},
                                {"turnOn", "stop", "turnOff", "turnOn"},
                                true},
                      RobotCase{"StartAfterPowerOff",
                                {Op::powerOn, Op::powerOff, Op::start},
                                {"turnOn", "stop", "turnOff"},
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Robot, IsOnBeforeSwitchingComponentsOnAndUntilBothOffCallsSucceed) {
    auto controller = std::make_shared<LoggingController>();
    RVC robot(controller);

    controller->failOn = "turnOn";
    EXPECT_THROW(robot.powerOn(), std::runtime_error);
    EXPECT_TRUE(robot.isOn());

    controller->failOn = "stop";
    EXPECT_THROW(robot.powerOff(), std::runtime_error);
    EXPECT_TRUE(robot.isOn());

    controller->failOn = "turnOff";
    EXPECT_THROW(robot.powerOff(), std::runtime_error);
    EXPECT_TRUE(robot.isOn());
}

} // namespace
