// SPDX-License-Identifier: MIT
#include "SimulatedBattery.h"

#include <algorithm>
#include <stdexcept>

SimulatedBattery::SimulatedBattery(std::optional<int> capacity)
    : full(capacity), units(capacity.value_or(0)) {
    if (capacity && (*capacity < 1 || *capacity > maxCapacity)) {
        throw std::invalid_argument("SimulatedBattery: capacity out of range");
    }
}

int SimulatedBattery::chargeRate() const {
    constexpr int iterationsToFull = 50;
    return std::max(1, capacity() / iterationsToFull);
}

void SimulatedBattery::spend(int cost) {
    if (full) {
        units = std::max(0, units - cost);
    }
}

void SimulatedBattery::charge() {
    if (full) {
        units = std::min(*full, units + chargeRate());
    }
}
