#pragma once

#include "AbstractDevicePowerManager.h"
#include "DeviceComponent.h"

/// Switches its three components in index order, on and off alike, skipping
/// empty entries.
///
/// An exception from a component stops the walk and passes on. It adds no
/// lock of its own: it is as thread-safe as its components' switches.
class DevicePowerManager : public AbstractDevicePowerManager {
public:
    /// Manages `devices`, which may hold empty entries.
    explicit DevicePowerManager(DeviceArray devices);

    void allTurnOn() override;
    void allTurnOff() override;

private:
    DeviceArray devices;
};
