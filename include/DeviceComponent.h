#pragma once

#include <array>
#include <atomic>
#include <memory>

// A device with a power state that the power manager can switch. The state is
// atomic: the cleaning loop and the host's thread may switch it at once.
class DeviceComponent {
public:
    virtual ~DeviceComponent() = default;

    virtual bool isOn() const = 0;
    virtual void turnOn() = 0;
    virtual void turnOff() = 0;

protected:
    std::atomic<bool> on{false};
};

// The components one power manager switches, in switching order; an empty
// entry is skipped.
using DeviceArray = std::array<std::shared_ptr<DeviceComponent>, 3>;
