#pragma once

#include "AbstractDriveMotor.h"
#include "AbstractNetwork.h"

#include <memory>

// Reports each motion as one line on std::cout ("[DriveMotor] move forward").
// It holds its network but never calls it; an empty network is accepted.
class DriveMotor : public AbstractDriveMotor {
public:
    explicit DriveMotor(std::shared_ptr<AbstractNetwork> network);

    void moveForward() override;
    void moveBackward() override;
    void stop() override;
    void rotateRight() override;
    void rotateLeft() override;

private:
    std::shared_ptr<AbstractNetwork> network;
};
