// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractReadingCheck.h"
#include "AbstractWheelEncoder.h"

#include <memory>

/// What tells a drive strategy more than its readings: whether each motion
/// happened, and whether a reading was measured at all. Either may be empty;
/// a strategy then takes each motion as made and each reading as measured,
/// as on a link that never loses a datagram.
struct DriveFeedback {
    /// The drive motor's encoders (NumberedDriveMotor is both).
    std::shared_ptr<AbstractWheelEncoder> wheels;
    /// The obstacle sensor's check (ObstacleSensor is both).
    std::shared_ptr<AbstractReadingCheck> readings;
};
