// SPDX-License-Identifier: MIT
#pragma once

#include "BatteryReading.h"
#include "DeviceComponent.h"

#include <optional>

/// Reports the robot's battery: its charge and whether it is charging.
///
/// A battery sensor is switched with the robot's power, by the host, and is
/// not one of the components a power manager switches. Switching is safe from
/// any thread; findBattery() is called from one thread at a time.
class AbstractBatterySensor : public DeviceComponent {
public:
    ~AbstractBatterySensor() override = default;

    bool isOn() const override = 0;
    void turnOn() override = 0;
    void turnOff() override = 0;

    /// The battery as read now; nothing while off or when the reading
    /// failed: an unknown charge is neither full nor empty.
    virtual std::optional<BatteryReading> findBattery() = 0;
};
