#pragma once

// The robot's drive. It has no power state: every command is carried out.
class AbstractDriveMotor {
public:
    virtual ~AbstractDriveMotor() = default;

    virtual void moveForward() = 0;
    virtual void moveBackward() = 0;
    virtual void stop() = 0;
    virtual void rotateRight() = 0;
    virtual void rotateLeft() = 0;
};
