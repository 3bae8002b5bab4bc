#pragma once

#include "ObstacleReading.h"

/// Steers and moves the robot through its drive motor.
class AbstractDriveController {
public:
    virtual ~AbstractDriveController() = default;

    /// Steers around the obstacle ahead. Callers pass only readings with the
    /// front blocked and at least one side clear.
    virtual void avoid(const ObstacleReading& reading) = 0;
    /// Drives one step forward.
    virtual void moveForward() = 0;
    /// Stops the drive.
    virtual void stop() = 0;
};
