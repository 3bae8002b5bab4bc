// SPDX-License-Identifier: MIT
#include "NumberedDriveMotor.h"

#include "ConsoleCapture.h"
#include "ScriptedNetwork.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;
using Motion = AbstractWheelEncoder::Motion;

TEST(NumberedDriveMotor, ReportsEachMotionThenRequestsItWithTheNextNumber) {
    const ConsoleCapture console;
    const auto network = std::make_shared<ScriptedNetwork>();
    network->respondWith([](const std::string& request) {
        // Echoes the number after the first space, so "ROTATE_RIGHT 0" gets "MOVED 0". "STOP" has
        // no space: find() gives npos, adding 1 wraps to 0, and the whole word is echoed without
        // an exception.
        return "MOVED " + request.substr(request.find(' ') + 1);
    });
    // Starting two below 2^32 makes the numbers wrap within the test: 4294967294, 4294967295, then
    // 0 and 1. The stop in between carries no number and uses none up, so the right turn after it
    // gets 0.
    NumberedDriveMotor motor(network, 4294967294U);
    motor.moveForward();
    motor.rotateLeft();
    motor.stop();
    motor.rotateRight();
    motor.moveBackward();
    EXPECT_EQ(network->calls(),
              (Calls{"network.request MOVE_FORWARD 4294967294",
                     "network.request ROTATE_LEFT 4294967295", "network.request STOP",
                     "network.request ROTATE_RIGHT 0", "network.request MOVE_BACKWARD 1"}));
    EXPECT_EQ(console.lines(),
              (Calls{"[DriveMotor] move forward", "[DriveMotor] rotate left", "[DriveMotor] stop",
                     "[DriveMotor] rotate right", "[DriveMotor] move backward"}));
    EXPECT_EQ(motor.lastMotion(), Motion::moved);
}

struct AnswerCase {
    const char* name;
    std::vector<std::string> answers; // to the motion's requests, in turn
    Motion outcome;                   // after the motion
    std::size_t requests;             // how many it made
};

// Lets GoogleTest print a failing case by its name.
std::ostream& operator<<(std::ostream& out, const AnswerCase& c) {
    return out << c.name;
}

class NumberedDriveMotorAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(NumberedDriveMotorAnswers, AsksAgainUntilItsOwnNumberIsAnswered) {
    const ConsoleCapture console;
    const auto network = std::make_shared<ScriptedNetwork>();
    network->respondWith(
        [answers = GetParam().answers, next = std::size_t{0}](const std::string&) mutable {
            // The index lives in the mutable lambda and advances with each request. Once the list
            // is used up the reply is empty, so a case with no answers stands for a network that
            // stays silent.
            return next < answers.size() ? answers[next++] : std::string();
        });
    NumberedDriveMotor motor(network, 7);
    motor.moveForward();
    // Taken before lastMotion() is called, because that call may send a request of its own, which
    // must not count towards the motion's attempts.
    const Calls calls = network->calls();
    EXPECT_EQ(calls.size(), GetParam().requests);
    for (const std::string& call : calls) {
        EXPECT_EQ(call, "network.request MOVE_FORWARD 7") << "the same motion, the same number";
    }
    // This reply can only matter if lastMotion() asks again. A motion left unknown after its
    // attempts then becomes blocked, while one already known to have moved must stay moved.
    network->respondWith([](const std::string&) { return std::string("BLOCKED 7 AGAIN"); });
    EXPECT_EQ(motor.lastMotion(),
              GetParam().outcome == Motion::unknown ? Motion::blocked : GetParam().outcome);
}

// The motion carries number 7, so a reply counts only if 7 stands as a word of its own: "MOVED 70"
// and "MOVED7" each cost an attempt. After three attempts without a valid answer the outcome is
// unknown. An answer ending in AGAIN counts like a plain one.
const AnswerCase answerCases[] = {
    {"Moved", {"MOVED 7"}, Motion::moved, 1},
    {"Blocked", {"BLOCKED 7"}, Motion::blocked, 1},
    {"MovedAgain", {"MOVED 7 AGAIN"}, Motion::moved, 1},
    {"AnsweredOnTheSecondAttempt", {"", "BLOCKED 7 AGAIN"}, Motion::blocked, 2},
    {"AnswerToAnotherNumber", {"MOVED 6", "MOVED 7"}, Motion::moved, 2},
    {"AnswerOfAnotherKind", {"OK", "OBSTACLE 0 0 0 0", "MOVED 7"}, Motion::moved, 3},
    {"NumberRunTogether", {"MOVED 70", "MOVED7", "BLOCKED 7"}, Motion::blocked, 3},
    {"NeverAnswered", {}, Motion::unknown, 3},
    {"AnErrorIsNoAnswer", {"ERROR motion number reused", "", ""}, Motion::unknown, 3},
};

// The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Table, NumberedDriveMotorAnswers, ::testing::ValuesIn(answerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberedDriveMotor, RefusesAnEmptySimulator) {
    EXPECT_THROW(NumberedDriveMotor{nullptr}, std::invalid_argument);
}

} // namespace
