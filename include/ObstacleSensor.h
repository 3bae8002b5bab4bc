#pragma once

#include "AbstractNetwork.h"
#include "AbstractObstacleSensor.h"
#include "AbstractReadingCheck.h"
#include "ObstacleReading.h"

#include <atomic>
#include <memory>

/// An obstacle sensor that asks its network, or reports a fixed reading.
///
/// On a network it sends one "FIND_OBSTACLE" request per query and blocks
/// as long as the network's `request` does. A reply is the word "OBSTACLE" and
/// four integers (front, right, back, left), read as formatted stream input;
/// anything after the fourth is ignored. A reply that does not read that way
/// answers no obstacle. Built from a fixed reading it reports that reading.
/// While off it reports no obstacle and sends nothing. Switching prints
/// nothing (its switching operations are its own, not the printing bodies of
/// AbstractObstacleSensor). Exceptions from the network pass through; nothing
/// else throws.
///
/// lastReadingKnown() tells a reading that failed (no reply, a malformed one,
/// the sensor off, no network) from a clear one; it is safe from any thread.
///
/// Open to derived classes: findObstacle() asks the sensor's own isOn(), and
/// the protected `on` and `obstacles` (the fixed reading, or the last reading
/// that came back well formed) are what it then uses.
class ObstacleSensor : public AbstractObstacleSensor, public AbstractReadingCheck {
public:
    /// A sensor that asks `network`; an empty network answers no obstacle.
    explicit ObstacleSensor(std::shared_ptr<AbstractNetwork> network);
    /// A sensor that reports `reading` whenever it is on.
    explicit ObstacleSensor(const ObstacleReading& reading);

    bool isOn() const override;
    void turnOn() override;
    void turnOff() override;
    ObstacleReading findObstacle() override;
    /// True after a reading from a well-formed reply or the fixed reading.
    bool lastReadingKnown() const override;

private:
    std::shared_ptr<AbstractNetwork> network;
    bool fixed = false; // built from a fixed reading
    std::atomic<bool> known{false};
};
