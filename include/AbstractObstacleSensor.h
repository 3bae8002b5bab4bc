#pragma once

#include "DeviceComponent.h"
#include "ObstacleReading.h"

// Reports on which sides there is an obstacle; all zeros while off.
class AbstractObstacleSensor : public DeviceComponent {
public:
    ~AbstractObstacleSensor() override = default;

    // Pure, with bodies a derived class may call: they read and switch `on`,
    // and the two switches report "[ObstacleSensor] turn on" / "turn off".
    bool isOn() const override = 0;
    void turnOn() override = 0;
    void turnOff() override = 0;

    virtual ObstacleReading findObstacle() = 0;

protected:
    ObstacleReading obstacles{};
};
