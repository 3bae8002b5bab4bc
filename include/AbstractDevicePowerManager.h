#pragma once

/// Switches every managed component with one call.
class AbstractDevicePowerManager {
public:
    virtual ~AbstractDevicePowerManager() = default;

    /// Switches every managed component on.
    virtual void allTurnOn() = 0;
    /// Switches every managed component off.
    virtual void allTurnOff() = 0;
};
