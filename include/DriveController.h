#pragma once

#include "AbstractDriveController.h"
#include "AbstractDriveMotor.h"

#include <memory>

// The avoidance rule: turn left if the left is clear, else right, else back
// off for two seconds on the calling thread and turn left. Not thread-safe.
class DriveController : public AbstractDriveController {
public:
    // Throws std::invalid_argument when the motor is empty.
    explicit DriveController(std::shared_ptr<AbstractDriveMotor> motor);

    // Throws std::invalid_argument, without moving, for a reading with the
    // front clear or with all four sides blocked.
    void avoid(const ObstacleReading& reading) override;
    void moveForward() override;
    void stop() override;

private:
    void backOff();

    std::shared_ptr<AbstractDriveMotor> motor;
};
