#pragma once

#include <atomic>
#include <cstdint>

// What the simulated robot's devices last reported, kept apart from the
// devices so that a host thread may read it while the cleaning loop writes.
struct DeviceReadings {
    // The sweeping unit's suction power; 0 while the unit is off.
    std::atomic<std::int32_t> suction{0};
    // The dust sensor's latest finding; false while the sensor is off.
    std::atomic<bool> dust{false};
};
