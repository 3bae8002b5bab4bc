#pragma once

/// The robot's drive. It has no power state: every command is carried out.
///
/// The cleaning loop calls it from its own thread, one command at a time.
class AbstractDriveMotor {
public:
    virtual ~AbstractDriveMotor() = default;

    /// Drives forward.
    virtual void moveForward() = 0;
    /// Drives backward.
    virtual void moveBackward() = 0;
    /// Stops.
    virtual void stop() = 0;
    /// Turns right on the spot.
    virtual void rotateRight() = 0;
    /// Turns left on the spot.
    virtual void rotateLeft() = 0;
};
