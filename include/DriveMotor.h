#pragma once

#include "AbstractDriveMotor.h"
#include "AbstractNetwork.h"

#include <memory>

/// A drive motor that reports each motion as one line on standard output.
///
/// The lines are "[DriveMotor] move forward", "move backward", "stop",
/// "rotate right" and "rotate left", each after the "[DriveMotor] " prefix.
/// It holds its network but never calls it; an empty network is accepted.
/// Nothing throws; lines written from two threads at once may interleave.
class DriveMotor : public AbstractDriveMotor {
public:
    /// A motor on `network`, which may be empty.
    explicit DriveMotor(std::shared_ptr<AbstractNetwork> network);

    void moveForward() override;
    void moveBackward() override;
    void stop() override;
    void rotateRight() override;
    void rotateLeft() override;

private:
    std::shared_ptr<AbstractNetwork> network;
};
