// SPDX-License-Identifier: MIT
#pragma once

/// What a battery sensor reads: the charge left and the full charge, in the
/// battery's own units, and whether the battery is charging.
struct BatteryReading {
    /// The charge left, 0 (empty) to `capacity`.
    int charge = 0;
    /// The full charge, at least 1.
    int capacity = 1;
    /// Whether the robot stands on its dock with the battery short of full.
    bool charging = false;

    /// The charge left as a whole percentage of the full charge, rounded down
    /// (0 only when empty, 100 only when full).
    int percent() const {
        return static_cast<int>(static_cast<long long>(charge) * 100 / capacity);
    }
};
