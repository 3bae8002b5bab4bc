#include "DriveMotor.h"

#include "ConsoleCapture.h"
#include "ScriptedNetwork.h"

#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::IsEmpty;

namespace {

TEST(DriveMotor, WritesOneLinePerCommandInCallOrder) {
    const ConsoleCapture console;
    DriveMotor motor(nullptr);

    motor.moveForward();
    motor.moveBackward();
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

TEST(DriveMotor, OnlyHoldsItsNetworkAndNeverCallsIt) {
    const ConsoleCapture console;
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 1 1 1 1");
    DriveMotor motor(network);

    motor.moveForward();
    motor.rotateLeft();

    EXPECT_THAT(network->calls(), IsEmpty());
    EXPECT_EQ(network.use_count(), 2);
}

} // namespace
