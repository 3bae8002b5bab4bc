// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

// The simulated robot's battery, counted in units of charge: a motion spends
// one unit, a dust patch swept on the way (the sweeper at boost) one more, and
// an iteration standing on the dock charges chargeRate() units. A battery
// without a capacity is endless: it spends nothing and is never empty. Not
// thread-safe: its owner serialises the calls.
class SimulatedBattery {
public:
    // The capacity that cleans the built-in living room on one charge but
    // not the shipped flat, with the map strategy.
    static constexpr int defaultCapacity = 300;
    static constexpr int maxCapacity = 1000000;

    // Full, with `capacity` units (1 to maxCapacity); nothing for endless.
    // Throws std::invalid_argument for a capacity out of range.
    explicit SimulatedBattery(std::optional<int> capacity);

    bool isEndless() const { return !full; }
    bool isEmpty() const { return full && units == 0; }
    int level() const { return units; }
    int capacity() const { return full.value_or(0); }
    // A fiftieth of the capacity an iteration, at least one unit: an empty
    // battery is full again after 50 iterations on the dock.
    int chargeRate() const;

    // Spends `cost` units, down to empty.
    void spend(int cost);
    // One iteration on the dock, up to full.
    void charge();

private:
    std::optional<int> full;
    int units;
};
