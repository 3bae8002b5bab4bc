#include "SimulatorDriveMotor.h"

#include <stdexcept>
#include <utility>

SimulatorDriveMotor::SimulatorDriveMotor(std::shared_ptr<AbstractNetwork> simulator)
    : DriveMotor(simulator), simulator(std::move(simulator)) {
    if (!this->simulator) {
        throw std::invalid_argument("SimulatorDriveMotor: simulator is null");
    }
}

void SimulatorDriveMotor::carryOut(const std::string& command) {
    // The motor has no way to report a failure; a motion the simulator did
    // not answer shows in the room it draws.
    simulator->request(command);
}

void SimulatorDriveMotor::moveForward() {
    DriveMotor::moveForward();
    carryOut("MOVE_FORWARD");
}

void SimulatorDriveMotor::moveBackward() {
    DriveMotor::moveBackward();
    carryOut("MOVE_BACKWARD");
}

void SimulatorDriveMotor::stop() {
    DriveMotor::stop();
    carryOut("STOP");
}

void SimulatorDriveMotor::rotateRight() {
    DriveMotor::rotateRight();
    carryOut("ROTATE_RIGHT");
}

void SimulatorDriveMotor::rotateLeft() {
    DriveMotor::rotateLeft();
    carryOut("ROTATE_LEFT");
}
