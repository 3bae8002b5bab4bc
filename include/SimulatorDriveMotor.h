#pragma once

#include "AbstractNetwork.h"
#include "DriveMotor.h"

#include <memory>
#include <string>

/// A drive motor that moves the simulated robot: each motion is reported as
/// DriveMotor reports it (its line on standard output) and then carried out
/// by the simulator, as one request on the motor's network: "MOVE_FORWARD",
/// "MOVE_BACKWARD", "STOP", "ROTATE_RIGHT" or "ROTATE_LEFT". The reply is not
/// read: the motor has no way to report a failure, and a motion the simulator
/// did not carry out shows in its room.
///
/// Each motion returns once the simulator has answered it, so on a network
/// such as SimulatorNetwork, where the obstacle sensor asks by request too, the
/// simulator always applies a motion before the next "FIND_OBSTACLE". (Motions
/// sent with send() would travel on another socket, and the simulator could
/// read the room before the robot has moved in it.) A motion blocks as long as
/// the network's request(): up to 2 s on a SimulatorNetwork whose simulator
/// does not answer.
///
/// As thread-safe as its network; lines written from two threads at once may
/// interleave. Exceptions from the network pass through; nothing else throws.
///
/// Open to derived classes: each motion is DriveMotor's, then its request.
class SimulatorDriveMotor : public DriveMotor {
public:
    /// A motor on `simulator`. Throws std::invalid_argument
    /// ("SimulatorDriveMotor: simulator is null") when it is empty.
    explicit SimulatorDriveMotor(std::shared_ptr<AbstractNetwork> simulator);

    /// Prints "[DriveMotor] move forward", then requests "MOVE_FORWARD".
    void moveForward() override;
    /// Prints "[DriveMotor] move backward", then requests "MOVE_BACKWARD".
    void moveBackward() override;
    /// Prints "[DriveMotor] stop", then requests "STOP".
    void stop() override;
    /// Prints "[DriveMotor] rotate right", then requests "ROTATE_RIGHT".
    void rotateRight() override;
    /// Prints "[DriveMotor] rotate left", then requests "ROTATE_LEFT".
    void rotateLeft() override;

private:
    void carryOut(const std::string& command);

    std::shared_ptr<AbstractNetwork> simulator;
};
