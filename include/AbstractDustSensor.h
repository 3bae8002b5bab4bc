#pragma once

#include "DeviceComponent.h"

/// Reports whether there is dust under the robot; always false while off.
///
/// Switching is safe from any thread; findDust() is called from one thread at
/// a time (the cleaning loop's).
class AbstractDustSensor : public DeviceComponent {
public:
    ~AbstractDustSensor() override = default;

    /// Whether the sensor is on. Pure, with a body a derived class may call:
    /// it reads `on`.
    bool isOn() const override = 0;
    /// Switches the sensor on. Pure, with a body a derived class may call: it
    /// sets `on` and prints nothing.
    void turnOn() override = 0;
    /// Switches the sensor off. Pure, with a body a derived class may call: it
    /// clears `on` and prints nothing.
    void turnOff() override = 0;

    /// Whether there is dust under the robot; false while off.
    virtual bool findDust() = 0;

protected:
    /// The reading a sensor with a fixed reading reports.
    bool dust = false;
};
