#pragma once

#include "DeviceComponent.h"
#include "ObstacleReading.h"

/// Reports on which sides there is an obstacle; all zeros while off.
///
/// Switching is safe from any thread; findObstacle() is called from one
/// thread at a time (the cleaning loop's).
class AbstractObstacleSensor : public DeviceComponent {
public:
    ~AbstractObstacleSensor() override = default;

    /// Whether the sensor is on. Pure, with a body a derived class may call:
    /// it reads `on`.
    bool isOn() const override = 0;
    /// Switches the sensor on. Pure, with a body a derived class may call: it
    /// sets `on` and prints "[ObstacleSensor] turn on" on standard output.
    void turnOn() override = 0;
    /// Switches the sensor off. Pure, with a body a derived class may call: it
    /// clears `on` and prints "[ObstacleSensor] turn off" on standard output.
    void turnOff() override = 0;

    /// The sides with an obstacle; all zeros (no obstacle) while off.
    virtual ObstacleReading findObstacle() = 0;

protected:
    /// The reading a sensor with a fixed reading reports.
    ObstacleReading obstacles{};
};
