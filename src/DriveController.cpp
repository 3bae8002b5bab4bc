#include "DriveController.h"

#include "RealClock.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace {

constexpr auto backOffWait = std::chrono::seconds(2);

} // namespace

DriveController::DriveController(std::shared_ptr<AbstractDriveMotor> motor)
    : DriveController(std::move(motor), std::make_shared<RealClock>()) {}

DriveController::DriveController(std::shared_ptr<AbstractDriveMotor> motor,
                                 std::shared_ptr<AbstractClock> clock)
    : motor(std::move(motor)), clock(std::move(clock)) {
    if (!this->motor) {
        throw std::invalid_argument("DriveController: motor is null");
    }
    if (!this->clock) {
        throw std::invalid_argument("DriveController: clock is null");
    }
}

void DriveController::avoid(const ObstacleReading& reading) {
    const bool frontBlocked = reading[ObstacleSide::front] != 0;
    const bool leftBlocked = reading[ObstacleSide::left] != 0;
    const bool rightBlocked = reading[ObstacleSide::right] != 0;
    const bool backBlocked = reading[ObstacleSide::back] != 0;

    if (!frontBlocked) {
        throw std::invalid_argument("Drivecontroller: front obstacle not handled before");
    }
    if (!leftBlocked) {
        motor->rotateLeft();
    } else if (!rightBlocked) {
        motor->rotateRight();
    } else if (!backBlocked) {
        backOff();
    } else {
        throw std::invalid_argument("DriveController: obstacle in all sides exception not handled");
    }
}

void DriveController::moveForward() {
    motor->moveForward();
}

void DriveController::stop() {
    motor->stop();
}

void DriveController::backOff() {
    motor->moveBackward();
    // On the calling thread; on the real clock a signal may end the wait
    // early, and the robot then simply reverses a little less.
    clock->sleepFor(backOffWait);
    motor->stop();
    motor->rotateLeft();
}
