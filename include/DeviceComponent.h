#pragma once

#include <array>
#include <atomic>
#include <memory>

/// A device with a power state that the power manager can switch.
///
/// The state is atomic: the cleaning loop and the host's thread may switch
/// and read it at once.
class DeviceComponent {
public:
    virtual ~DeviceComponent() = default;

    /// Whether the device is on.
    virtual bool isOn() const = 0;
    /// Switches the device on.
    virtual void turnOn() = 0;
    /// Switches the device off.
    virtual void turnOff() = 0;

protected:
    /// The power state; a device is off when built.
    std::atomic<bool> on{false};
};

/// The components one power manager switches, in switching order; an empty
/// entry is skipped.
using DeviceArray = std::array<std::shared_ptr<DeviceComponent>, 3>;
