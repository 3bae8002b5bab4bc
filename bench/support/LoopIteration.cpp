#include "LoopIteration.h"

void runLoopIteration(AbstractObstacleSensor& obstacleSensor, AbstractDriveController& drive,
                      AbstractSweepingController& sweeping, AbstractDustSensor& dustSensor) {
    const ObstacleReading reading = obstacleSensor.findObstacle();
    if (reading[ObstacleSide::front] != 0) {
        sweeping.turnOff();
        drive.stop();
        drive.avoid(reading);
        sweeping.turnOn();
    }
    const bool dust = dustSensor.findDust();
    sweeping.clean(dust);
    if (sweeping.isOn()) {
        drive.moveForward();
    }
}
