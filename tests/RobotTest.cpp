#include "RVC.h"
#include "RecordingCollaborators.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAreArray;

namespace {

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
    auto controller = std::make_shared<RecordingCleaningController>();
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
    EXPECT_THAT(controller->log->snapshot(), ElementsAreArray(GetParam().calls));
    EXPECT_EQ(robot.isOn(), GetParam().onAfterwards);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RobotCallTable,
    ::testing::Values(
        RobotCase{"New", {}, {}, false},
        RobotCase{"PowerOnTwice",
                  {Op::powerOn, Op::powerOn},
                  {"controller.turnOnDeviceComponents"},
                  true},
        RobotCase{"StartWhileOff", {Op::start}, {}, false},
        RobotCase{"StartTwiceWhileOn",
                  {Op::powerOn, Op::start, Op::start},
                  {"controller.turnOnDeviceComponents", "controller.run", "controller.run"},
                  true},
        RobotCase{"StopWhileOff", {Op::stop}, {"controller.stop"}, false},
        RobotCase{"StopWhileOn",
                  {Op::powerOn, Op::stop},
                  {"controller.turnOnDeviceComponents", "controller.stop"},
                  true},
        RobotCase{"PowerOffWhileOn",
                  {Op::powerOn, Op::powerOff},
                  {"controller.turnOnDeviceComponents", "controller.stop",
                   "controller.turnOffDeviceComponents"},
                  false},
        RobotCase{"PowerOffWhileOff", {Op::powerOff}, {}, false},
        RobotCase{"PowerCycle",
                  {Op::powerOn, Op::powerOff, Op::powerOn},
                  {"controller.turnOnDeviceComponents", "controller.stop",
                   "controller.turnOffDeviceComponents", "controller.turnOnDeviceComponents"},
                  true},
        RobotCase{"StartAfterPowerOff",
                  {Op::powerOn, Op::powerOff, Op::start},
                  {"controller.turnOnDeviceComponents", "controller.stop",
                   "controller.turnOffDeviceComponents"},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Robot, IsOnBeforeSwitchingComponentsOnAndUntilBothOffCallsSucceed) {
    auto controller = std::make_shared<RecordingCleaningController>();
    RVC robot(controller);

    controller->failOn = "controller.turnOnDeviceComponents";
    EXPECT_THROW(robot.powerOn(), std::runtime_error);
    EXPECT_TRUE(robot.isOn());

    controller->failOn = "controller.stop";
    EXPECT_THROW(robot.powerOff(), std::runtime_error);
    EXPECT_TRUE(robot.isOn());

    controller->failOn = "controller.turnOffDeviceComponents";
    EXPECT_THROW(robot.powerOff(), std::runtime_error);
    EXPECT_TRUE(robot.isOn());
    EXPECT_EQ(controller->log->count("controller.isCleaning"), 0U)
        << "the robot never asks whether it is cleaning";
}

} // namespace
