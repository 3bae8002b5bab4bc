// SPDX-License-Identifier: MIT
#pragma once

/// What the drive's wheels tell of its motions: whether the last one moved
/// the robot, as a wheel encoder would. A strategy that keeps a map of its
/// own moves its position on by this, never by the motion it asked for.
///
/// Called from the thread that drives the motor, one call at a time.
class AbstractWheelEncoder {
public:
    /// What a motion did.
    enum class Motion {
        moved,   ///< the robot moved one cell, or turned a quarter
        blocked, ///< the way was blocked: the robot stayed where it was
        unknown  ///< nothing told yet: the robot may or may not have moved
    };

    virtual ~AbstractWheelEncoder() = default;

    /// What the last motion did (moved before any). While it is unknown, each
    /// call asks again, blocking as a motion does; a motion that had not been
    /// carried out yet is carried out then, so what it tells is always that
    /// motion's own doing.
    virtual Motion lastMotion() = 0;
};
