#pragma once

#include "AbstractDriveController.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "AbstractSweepingController.h"

// The collaborator calls of one pass of the cleaning loop, in the loop's
// order, for a reading that leaves at least one side clear: obstacle
// reading; with the front blocked sweeper off, drive stop, avoid, sweeper on;
// dust reading; clean; forward when the sweeper is on. The loop's flag test
// and its sleep are not part of it. Kept in a source file of its own so that
// the calls go through the interfaces, as they do in the loop.
void runLoopIteration(AbstractObstacleSensor& obstacleSensor, AbstractDriveController& drive,
                      AbstractSweepingController& sweeping, AbstractDustSensor& dustSensor);
