#pragma once

// Switches every managed component with one call.
class AbstractDevicePowerManager {
public:
    virtual ~AbstractDevicePowerManager() = default;

    virtual void allTurnOn() = 0;
    virtual void allTurnOff() = 0;
};
