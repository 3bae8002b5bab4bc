// SPDX-License-Identifier: MIT
#include "NumberedDriveMotor.h"

#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

// Bounds one call of ask(), not one motion: carryOut() may use up all three, and a later
// lastMotion() that still has no answer sends up to three more.
constexpr int attempts = 3;

// What an answer to motion `number` says, if it is one.
AbstractWheelEncoder::Motion readAnswer(const std::string& reply, std::uint32_t number) {
    std::istringstream in(reply);
    std::string word;
    std::string answered;
    in >> word >> answered;
    // The number is compared as text, so for motion 7 "MOVED 7" counts, while "MOVED 6", "MOVED
    // 07" and a lone "MOVED" are all unknown.
    if (in.fail() || answered != std::to_string(number)) {
        return AbstractWheelEncoder::Motion::unknown;
    }
    if (word == "MOVED") {
        return AbstractWheelEncoder::Motion::moved;
    }
    if (word == "BLOCKED") {
        return AbstractWheelEncoder::Motion::blocked;
    }
    return AbstractWheelEncoder::Motion::unknown;
}

std::uint32_t randomNumber() {
    std::random_device device;
    return static_cast<std::uint32_t>(device());
}

} // namespace

NumberedDriveMotor::NumberedDriveMotor(std::shared_ptr<AbstractNetwork> simulator,
                                       std::uint32_t firstNumber)
    : DriveMotor(simulator), simulator(std::move(simulator)), nextNumber(firstNumber) {
    // The parameter of the same name has been moved from by now, so the test must go through
    // this-> to reach the member.
    if (!this->simulator) {
        throw std::invalid_argument("NumberedDriveMotor: simulator is null");
    }
}

NumberedDriveMotor::NumberedDriveMotor(std::shared_ptr<AbstractNetwork> simulator)
    : NumberedDriveMotor(std::move(simulator), randomNumber()) {}

void NumberedDriveMotor::carryOut(const char* command) {
    const std::lock_guard<std::mutex> lock(mutex);
    // Taken under the lock together with the request text, so number, text and outcome belong to
    // one motion; after the largest 32-bit value the count wraps to 0.
    lastNumber = nextNumber++;
    lastRequest = std::string(command) + " " + std::to_string(lastNumber);
    outcome = ask();
}

AbstractWheelEncoder::Motion NumberedDriveMotor::ask() {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Repeats send the same text and number, so a retry still asks about this motion rather
        // than a new one.
        const Motion answer = readAnswer(simulator->request(lastRequest), lastNumber);
        if (answer != Motion::unknown) {
            return answer;
        }
    }
    return Motion::unknown;
}

AbstractWheelEncoder::Motion NumberedDriveMotor::lastMotion() {
    const std::lock_guard<std::mutex> lock(mutex);
    // A moved or blocked outcome is kept and returned without traffic; only an unknown one is
    // asked for again.
    if (outcome == Motion::unknown) {
        outcome = ask();
    }
    return outcome;
}

void NumberedDriveMotor::moveForward() {
    DriveMotor::moveForward();
    carryOut("MOVE_FORWARD");
}

void NumberedDriveMotor::moveBackward() {
    DriveMotor::moveBackward();
    carryOut("MOVE_BACKWARD");
}

void NumberedDriveMotor::stop() {
    DriveMotor::stop();
    // Carries no number and leaves the stored outcome alone, so lastMotion() still tells of the
    // motion before the stop.
    simulator->request("STOP");
}

void NumberedDriveMotor::rotateRight() {
    DriveMotor::rotateRight();
    carryOut("ROTATE_RIGHT");
}

void NumberedDriveMotor::rotateLeft() {
    DriveMotor::rotateLeft();
    carryOut("ROTATE_LEFT");
}
