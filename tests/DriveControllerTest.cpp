/*
 * Checks how the drive controller turns a four-sided obstacle reading into motor commands. A
 * recording motor logs each call by name and time, so the tests can compare the order of the
 * commands and how long the robot reverses. Readings that the controller refuses must raise an
 * exception with a fixed text and leave the motor untouched.
 */
#include "DriveController.h"

#include "RecordingDriveMotor.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using Calls = std::vector<std::string>;
// Expected when front, right and left are blocked but the back is free: reverse, stop, then turn.
const Calls backOff = {"motor.moveBackward", "motor.stop", "motor.rotateLeft"};

// One row of the table: a reading goes in, and the motor calls and, for a refused reading, the
// exact exception text are expected.
struct AvoidCase {
    friend void PrintTo(const AvoidCase& c, std::ostream* out) {
        *out << c.reading[0] << ' ' << c.reading[1] << ' ' << c.reading[2] << ' ' << c.reading[3];
    }

    ObstacleReading reading; // front, right, back, left
    Calls calls;
    const char* error; // nullptr: avoid returns normally
};

class AvoidTest : public ::testing::TestWithParam<AvoidCase> {};

TEST_P(AvoidTest, SteersByTheAvoidanceRule) {
    auto motor = std::make_shared<RecordingDriveMotor>();
    DriveController controller(motor);
    const AvoidCase& c = GetParam();

    if (c.error == nullptr) {
        controller.avoid(c.reading);
    } else {
        try {
            controller.avoid(c.reading);
            FAIL() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    // Stands after both branches so that a refused reading is also checked for having moved
    // nothing.
    EXPECT_THAT(motor->calls(), ElementsAreArray(c.calls));
}

const char* const frontClear = "Drivecontroller: front obstacle not handled before";
const char* const allBlocked = "DriveController: obstacle in all sides exception not handled";

// A clear front is refused first. Otherwise a free left side wins, then a free right side, then a
// free back, and with no side free the reading is refused. Any nonzero value counts as blocked,
// negative ones too: {5, -1, 0, 7} has only the back free and so backs off.
INSTANTIATE_TEST_SUITE_P(Readings, AvoidTest,
                         ::testing::Values(AvoidCase{{1, 0, 0, 0}, {"motor.rotateLeft"}, nullptr},
                                           AvoidCase{{1, 1, 0, 0}, {"motor.rotateLeft"}, nullptr},
                                           AvoidCase{{-1, 1, 1, 0}, {"motor.rotateLeft"}, nullptr},
                                           AvoidCase{{1, 0, 0, 1}, {"motor.rotateRight"}, nullptr},
                                           AvoidCase{{1, 0, 1, 1}, {"motor.rotateRight"}, nullptr},
                                           AvoidCase{{1, 1, 0, 1}, backOff, nullptr},
                                           AvoidCase{{5, -1, 0, 7}, backOff, nullptr},
                                           AvoidCase{{1, 1, 1, 1}, {}, allBlocked},
                                           AvoidCase{{2, -3, 4, -5}, {}, allBlocked},
                                           AvoidCase{{0, 1, 1, 1}, {}, frontClear},
                                           AvoidCase{{0, 0, 0, 0}, {}, frontClear}),
                         [](const auto& info) {
                             std::string name = "Reading";
                             for (const auto side : info.param.reading) {
                                 // A test name cannot hold a minus sign, so it is spelled out:
                                 // {-1, 1, 1, 0} becomes Reading_minus1_1_1_0.
                                 name += (side < 0 ? "_minus" : "_") +
                                         std::to_string(side < 0 ? -side : side);
                             }
                             return name;
                         });

TEST(DriveController, BackOffReversesForTwoSecondsBeforeStopping) {
    auto motor = std::make_shared<RecordingDriveMotor>();
    DriveController controller(motor);

    controller.avoid({1, 1, 0, 1});

    const auto calls = motor->callLog()->timed();
    // An assertion that ends the test, because the lines below index three entries.
    ASSERT_EQ(calls.size(), 3U);
    const auto reversing = calls[1].at - calls[0].at;
    // The time from moveBackward to stop should be about two seconds; the wide upper bound allows
    // for a busy machine.
    EXPECT_GE(reversing, std::chrono::milliseconds(1900));
    EXPECT_LT(reversing, std::chrono::milliseconds(3500));
    EXPECT_LT(calls[2].at - calls[1].at, std::chrono::milliseconds(500));
}

TEST(DriveController, StaysUsableAfterRefusingAReading) {
    auto motor = std::make_shared<RecordingDriveMotor>();
    DriveController controller(motor);

    EXPECT_THROW(controller.avoid({0, 0, 0, 0}), std::invalid_argument);
    EXPECT_THROW(controller.avoid({1, 1, 1, 1}), std::invalid_argument);
    EXPECT_THAT(motor->calls(), IsEmpty());

    // The same controller goes on to obey a valid reading, and the single logged call shows that
    // the refused ones left nothing behind.
    controller.avoid({1, 0, 0, 0});
    EXPECT_THAT(motor->calls(), ElementsAre("motor.rotateLeft"));
}

TEST(DriveController, MoveForwardAndStopPassStraightToTheMotor) {
    auto motor = std::make_shared<RecordingDriveMotor>();
    DriveController controller(motor);

    controller.moveForward();
    controller.stop();
    // The second stop must reach the motor as well, as the controller does not filter repeats.
    controller.stop();

    EXPECT_THAT(motor->calls(), ElementsAre("motor.moveForward", "motor.stop", "motor.stop"));
}

} // namespace
