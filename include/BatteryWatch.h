// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractBatterySensor.h"
#include "AbstractDriveController.h"
#include "AbstractDriveStrategy.h"
#include "BatteryReading.h"
#include "ObstacleReading.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

/// Drives as the drive controller it is given does (and lets it end the run,
/// when it is a strategy), and ends the run by itself when the battery runs
/// low: in each iteration proceed() reads the battery sensor once, and a
/// battery that is not charging and has less than `lowPercent` of its charge
/// left (or none at all) ends the run before the iteration moves. An unknown
/// reading ends nothing. For a drive that has no way to its dock, the stop
/// it makes in time; for one that goes home to charge by itself, `lowPercent`
/// 0 ends the run only on an empty battery. A robot that finds itself on its
/// charger with less than `lowPercent` (set down there, say, after it stopped
/// low) waits: its iterations stop the motor instead of moving, the way a
/// dock charges, until the battery no longer charges (full).
///
/// Threads: the loop calls proceed(), avoid(), moveForward() and stop() from
/// its thread, one at a time; lastBattery() and stopped() are safe from any
/// thread. Exceptions from the drive and the sensor pass through.
class BatteryWatch : public AbstractDriveStrategy {
public:
    /// Why the watch ended the run, if it did.
    enum class Stop { none, low, empty };

    /// What the drive is told of each reading, before its proceed().
    using Listener = std::function<void(const std::optional<BatteryReading>& reading)>;

    /// Throws std::invalid_argument ("BatteryWatch: drive is null",
    /// "BatteryWatch: battery is null") when either is empty.
    BatteryWatch(std::shared_ptr<AbstractDriveController> drive,
                 std::shared_ptr<AbstractBatterySensor> battery, int lowPercent,
                 Listener told = {});

    bool proceed(const ObstacleReading& reading) override;
    void avoid(const ObstacleReading& reading) override;
    void moveForward() override;
    void stop() override;

    /// The last reading of the battery; nothing before the first or after a
    /// reading that failed.
    std::optional<BatteryReading> lastBattery() const;
    /// Why the last run ended for the battery; none again once a run goes on.
    Stop stopped() const;
    /// A person set the robot on its dock while the loop was at rest: the
    /// stop is over (stopped() says none), and `reading`, read there, is the
    /// last battery. Safe from any thread.
    void carriedHome(const std::optional<BatteryReading>& reading);

private:
    Stop verdict(const std::optional<BatteryReading>& reading) const;
    bool holds(const std::optional<BatteryReading>& reading);

    std::shared_ptr<AbstractDriveController> drive;
    std::shared_ptr<AbstractDriveStrategy> strategy; // the drive, when it is one
    std::shared_ptr<AbstractBatterySensor> battery;
    int lowPercent;
    Listener told;
    mutable std::mutex mutex; // guards the two below, never held in a call
    std::optional<BatteryReading> last;
    Stop reason = Stop::none;
    bool held = false; // the loop's thread alone: waiting on the charger
};
