#pragma once

#include "AbstractDevicePowerManager.h"
#include "DeviceComponent.h"

// Switches its three components in index order, on and off alike, skipping
// empty entries. An exception from a component stops the walk and passes on.
class DevicePowerManager : public AbstractDevicePowerManager {
public:
    explicit DevicePowerManager(DeviceArray devices);

    void allTurnOn() override;
    void allTurnOff() override;

private:
    DeviceArray devices;
};
