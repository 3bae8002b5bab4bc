#include "SimulatorDriveMotor.h"

#include "ConsoleCapture.h"
#include "ConsoleJournal.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

struct Motion {
    void (AbstractDriveMotor::*call)();
    Calls expected;
};

TEST(SimulatorDriveMotor, ReportsEachMotionThenHasTheSimulatorCarryItOut) {
    const Motion motions[] = {
        {&AbstractDriveMotor::moveForward,
         {"console [DriveMotor] move forward", "network.request MOVE_FORWARD"}},
        {&AbstractDriveMotor::moveBackward,
         {"console [DriveMotor] move backward", "network.request MOVE_BACKWARD"}},
        {&AbstractDriveMotor::stop, {"console [DriveMotor] stop", "network.request STOP"}},
        {&AbstractDriveMotor::rotateRight,
         {"console [DriveMotor] rotate right", "network.request ROTATE_RIGHT"}},
        {&AbstractDriveMotor::rotateLeft,
         {"console [DriveMotor] rotate left", "network.request ROTATE_LEFT"}},
    };
    for (const Motion& motion : motions) {
        const ConsoleCapture console;
        const ConsoleJournal journal(console);
        SimulatorDriveMotor motor(journal.network);
        (motor.*(motion.call))();
        EXPECT_EQ(journal.log->snapshot(), motion.expected);
        EXPECT_EQ(console.lines(),
                  Calls{motion.expected.front().substr(std::string("console ").size())});
    }
}

TEST(SimulatorDriveMotor, RefusesAnEmptySimulator) {
    EXPECT_THROW(SimulatorDriveMotor{nullptr}, std::invalid_argument);
}

} // namespace
