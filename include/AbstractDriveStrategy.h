// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractDriveController.h"
#include "ObstacleReading.h"

/// A drive controller that sees every obstacle reading and may end cleaning
/// by itself: the way a strategy other than the avoidance rule plugs into the
/// cleaning loop (CleaningController's constructor that takes a strategy).
///
/// In each iteration the loop calls proceed() first, with the reading it has
/// just taken; then, as with any drive controller, stop() and avoid() when the
/// front is blocked, and moveForward() while the sweeper is on. A strategy's
/// avoid() may turn either way or not at all, and its moveForward() may
/// rotate first and then moves at most one cell; neither may block for long,
/// since the loop's stop waits for the iteration under way. The loop calls a
/// strategy from its own thread, one call at a time.
class AbstractDriveStrategy : public AbstractDriveController {
public:
    ~AbstractDriveStrategy() override = default;

    /// The iteration's obstacle reading, all four sides, whatever the front.
    /// True lets the iteration go on as always. False means the strategy has
    /// nothing left to do: the loop stops cleaning by itself, as when all
    /// four sides are blocked (sweeper off, stop(), the controller's own
    /// stop(): the managed components off, the cleaning flag cleared, no
    /// wind-down).
    virtual bool proceed(const ObstacleReading& reading) = 0;
};
