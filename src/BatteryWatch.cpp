// SPDX-License-Identifier: MIT
#include "BatteryWatch.h"

#include <stdexcept>
#include <utility>

BatteryWatch::BatteryWatch(std::shared_ptr<AbstractDriveController> drive,
                           std::shared_ptr<AbstractBatterySensor> battery, int lowPercent,
                           Listener told)
    : drive(std::move(drive)), battery(std::move(battery)), lowPercent(lowPercent),
      told(std::move(told)) {
    if (!this->drive) {
        throw std::invalid_argument("BatteryWatch: drive is null");
    }
    if (!this->battery) {
        throw std::invalid_argument("BatteryWatch: battery is null");
    }
    strategy = std::dynamic_pointer_cast<AbstractDriveStrategy>(this->drive);
}

BatteryWatch::Stop BatteryWatch::verdict(const std::optional<BatteryReading>& reading) const {
    if (!reading || reading->charging) {
        return Stop::none;
    }
    if (reading->charge == 0) {
        return Stop::empty;
    }
    return reading->percent() < lowPercent ? Stop::low : Stop::none;
}

// Only a reading that charges keeps the robot waiting, so an unknown one or a
// full battery lets it set out.
bool BatteryWatch::holds(const std::optional<BatteryReading>& reading) {
    const bool charging = reading && reading->charging;
    if (charging && reading->percent() < lowPercent) {
        held = true;
    }
    held = held && charging;
    return held;
}

bool BatteryWatch::proceed(const ObstacleReading& reading) {
    const std::optional<BatteryReading> read = battery->findBattery();
    const Stop now = verdict(read);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        last = read;
        reason = now;
    }
    if (now != Stop::none) {
        return false;
    }
    if (holds(read)) {
        return true;
    }
    if (told) {
        told(read);
    }
    return !strategy || strategy->proceed(reading);
}

void BatteryWatch::avoid(const ObstacleReading& reading) {
    if (!held) {
        drive->avoid(reading);
    }
}

void BatteryWatch::moveForward() {
    if (held) {
        drive->stop();
    } else {
        drive->moveForward();
    }
}

void BatteryWatch::stop() {
    drive->stop();
}

std::optional<BatteryReading> BatteryWatch::lastBattery() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return last;
}

BatteryWatch::Stop BatteryWatch::stopped() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return reason;
}

void BatteryWatch::carriedHome(const std::optional<BatteryReading>& reading) {
    const std::lock_guard<std::mutex> lock(mutex);
    last = reading;
    reason = Stop::none;
}
