#pragma once

#include "AbstractNetwork.h"
#include "DriveMotor.h"

#include <memory>
#include <string>

// A drive motor that moves the simulated robot: each motion is reported as
// the library's DriveMotor reports it (its console line) and then carried out
// by the simulator.
//
// Each motion goes to the simulator as a request, and the call returns once
// the simulator has answered it. The obstacle sensor asks by request on the
// same network, so the simulator always applies a motion before the next
// FIND_OBSTACLE; motions queued by send() would travel on another socket, and
// the simulator could then read the room before the robot has moved in it.
// Blocks up to 2 s a motion while the simulator does not answer.
class SimulatorDriveMotor final : public DriveMotor {
public:
    // Throws std::invalid_argument when the simulator is empty.
    explicit SimulatorDriveMotor(std::shared_ptr<AbstractNetwork> simulator);

    void moveForward() override;
    void moveBackward() override;
    void stop() override;
    void rotateRight() override;
    void rotateLeft() override;

private:
    void carryOut(const std::string& command);

    std::shared_ptr<AbstractNetwork> simulator;
};
