// SPDX-License-Identifier: MIT
#pragma once

/// Tells a failed obstacle reading from a clear one: an obstacle sensor
/// answers "no obstacle" to both.
///
/// Safe from any thread; it is meant to be asked right after the reading, on
/// the thread that took it.
class AbstractReadingCheck {
public:
    virtual ~AbstractReadingCheck() = default;

    /// Whether the last reading was measured; false before the first, and
    /// after one that failed.
    virtual bool lastReadingKnown() const = 0;
};
