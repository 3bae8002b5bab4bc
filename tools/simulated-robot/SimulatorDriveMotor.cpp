#include "SimulatorDriveMotor.h"

#include <stdexcept>
#include <utility>

SimulatorDriveMotor::SimulatorDriveMotor(std::shared_ptr<AbstractDriveMotor> reporter,
                                         std::shared_ptr<AbstractNetwork> simulator)
    : reporter(std::move(reporter)), simulator(std::move(simulator)) {
    if (!this->reporter || !this->simulator) {
        throw std::invalid_argument("SimulatorDriveMotor: reporter or simulator is null");
    }
}

void SimulatorDriveMotor::carryOut(void (AbstractDriveMotor::*motion)(),
                                   const std::string& command) {
    ((*reporter).*motion)();
    // The motor has no way to report a failure; a motion the simulator did
    // not answer shows in the room it draws.
    simulator->request(command);
}

void SimulatorDriveMotor::moveForward() {
    carryOut(&AbstractDriveMotor::moveForward, "MOVE_FORWARD");
}

void SimulatorDriveMotor::moveBackward() {
    carryOut(&AbstractDriveMotor::moveBackward, "MOVE_BACKWARD");
}

void SimulatorDriveMotor::stop() {
    carryOut(&AbstractDriveMotor::stop, "STOP");
}

void SimulatorDriveMotor::rotateRight() {
    carryOut(&AbstractDriveMotor::rotateRight, "ROTATE_RIGHT");
}

void SimulatorDriveMotor::rotateLeft() {
    carryOut(&AbstractDriveMotor::rotateLeft, "ROTATE_LEFT");
}
