#include "DevicePowerManager.h"

#include <utility>

DevicePowerManager::DevicePowerManager(DeviceArray devices) : devices(std::move(devices)) {}

void DevicePowerManager::allTurnOn() {
    for (const auto& device : devices) {
        if (device) {
            device->turnOn();
        }
    }
}

void DevicePowerManager::allTurnOff() {
    for (const auto& device : devices) {
        if (device) {
            device->turnOff();
        }
    }
}
