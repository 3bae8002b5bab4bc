// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractDriveMotor.h"
#include "AbstractDriveStrategy.h"
#include "DriveFeedback.h"
#include "ObstacleReading.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

/// Bounces through the room: on an obstacle ahead it turns to its left or
/// right, whichever is clear, at random when both are, and turns around when
/// only the back is clear. In open floor it turns now and then to a clear
/// side, and more often into a side that has just opened (a doorway, the end
/// of a wall) before moving on. It uses the four-side readings alone and
/// keeps no map; it never ends the run by itself (the loop still stops when
/// all four sides are blocked).
///
/// With feedback (DriveFeedback) a reading that failed is no reading: the
/// iteration neither turns nor moves, rather than take it for clear floor.
///
/// The choices come from a pseudo-random sequence started from the seed, so
/// the same seed in the same room gives the same run. Not thread-safe: the
/// loop calls it from its thread, one call at a time. The motions block as
/// long as the motor's calls; exceptions from the motor pass through.
class BounceStrategy : public AbstractDriveStrategy {
public:
    /// Drives `motor`, choosing by `seed`, told by `feedback` which readings
    /// failed. Throws std::invalid_argument ("BounceStrategy: motor is null")
    /// when the motor is empty.
    BounceStrategy(std::shared_ptr<AbstractDriveMotor> motor, std::uint32_t seed,
                   DriveFeedback feedback = {});

    /// Keeps the reading for this iteration's choices, unless it failed;
    /// always true.
    bool proceed(const ObstacleReading& reading) override;
    /// Turns a quarter left or right, to a clear side chosen at random, or
    /// with two right turns to the back when neither is clear.
    void avoid(const ObstacleReading& reading) override;
    /// Now and then first turns to a clear side on the left or right, unless
    /// it has avoided an obstacle in this iteration; then moves forward one
    /// cell. Nothing when the iteration's reading failed.
    void moveForward() override;
    /// The motor's stop.
    void stop() override;

private:
    void turnTo(std::size_t side);
    // The right and left sides that are clear and of which `alsoHolds` holds.
    std::vector<std::size_t> clearSides(const std::function<bool(std::size_t)>& alsoHolds) const;
    std::size_t pick(const std::vector<std::size_t>& sides);

    std::shared_ptr<AbstractDriveMotor> motor;
    const DriveFeedback feedback;
    std::mt19937 random;
    ObstacleReading reading{};
    ObstacleReading previous{};
    bool avoided = false;
    bool blind = false; // the iteration's reading failed
};
