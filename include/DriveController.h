#pragma once

#include "AbstractClock.h"
#include "AbstractDriveController.h"
#include "AbstractDriveMotor.h"

#include <memory>

/// The avoidance rule: turn left if the left is clear, else right, else back
/// off for two seconds and turn left.
///
/// The back-off blocks the calling thread for its two seconds, taken on the
/// controller's clock (a RealClock unless one is given). Not thread-safe:
/// call it from one thread at a time.
class DriveController : public AbstractDriveController {
public:
    /// Drives `motor`. Throws std::invalid_argument when the motor is empty.
    explicit DriveController(std::shared_ptr<AbstractDriveMotor> motor);
    /// Drives `motor`, backing off on `clock`. Throws std::invalid_argument
    /// when the motor is empty ("DriveController: motor is null"), then when
    /// the clock is ("DriveController: clock is null").
    DriveController(std::shared_ptr<AbstractDriveMotor> motor,
                    std::shared_ptr<AbstractClock> clock);

    /// Steers by the rule above: rotates left, or right, or moves backward
    /// for two seconds, stops and rotates left. Throws std::invalid_argument,
    /// without moving, for a reading with the front clear or with all four
    /// sides blocked.
    void avoid(const ObstacleReading& reading) override;
    void moveForward() override;
    void stop() override;

private:
    void backOff();

    std::shared_ptr<AbstractDriveMotor> motor;
    std::shared_ptr<AbstractClock> clock;
};
