#pragma once

#include "DeviceComponent.h"

// Reports whether there is dust under the robot; always false while off.
class AbstractDustSensor : public DeviceComponent {
public:
    ~AbstractDustSensor() override = default;

    // Pure, with bodies a derived class may call: they read and switch `on`
    // and write nothing.
    bool isOn() const override = 0;
    void turnOn() override = 0;
    void turnOff() override = 0;

    virtual bool findDust() = 0;

protected:
    bool dust = false;
};
