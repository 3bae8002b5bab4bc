#include "DriveController.h"

#include <stdexcept>
#include <utility>

#include <unistd.h>

DriveController::DriveController(std::shared_ptr<AbstractDriveMotor> motor)
    : motor(std::move(motor)) {
    if (!this->motor) {
        throw std::invalid_argument("DriveController: motor is null");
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
    // Whole seconds on the calling thread; a signal may end the wait early,
    // and the robot then simply reverses a little less.
    // glibc's sleep() is built on nanosleep() and safe to call from any thread.
    static_cast<void>(sleep(2)); // NOLINT(concurrency-mt-unsafe)
    motor->stop();
    motor->rotateLeft();
}
