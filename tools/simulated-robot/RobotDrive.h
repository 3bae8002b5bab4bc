// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractBatterySensor.h"
#include "AbstractCleaningUnit.h"
#include "AbstractClock.h"
#include "AbstractDriveMotor.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
#include "BatteryWatch.h"
#include "CleaningController.h"
#include "DriveFeedback.h"
#include "MapStrategy.h"
#include "StrategyChoice.h"

#include <cstdint>
#include <memory>

// How a simulated robot drives, and on which clock: the strategy, the clock
// its loop sleeps and its back-off waits on (the real clock when empty; a
// SimulatedClock runs the iterations back to back), and the seed of the
// bounce strategy's random choices (the same seed, the same run).
struct RobotDrive {
    StrategyChoice::Strategy strategy = StrategyChoice::Strategy::wall;
    std::shared_ptr<AbstractClock> clock = nullptr;
    std::uint32_t seed = 1;

    // Below this share of its charge a robot without a way to its dock (wall,
    // bounce) stops by itself.
    static constexpr int lowBatteryPercent = 10;

    // The controller on these devices, the map strategy when it drives and
    // the battery's watch when there is a battery (empty otherwise); the map
    // and bounce strategies learn from `feedback` what the motions and
    // readings did. With a battery, wall and bounce stop when it runs low,
    // the map strategy only when it is empty. Throws std::invalid_argument
    // for an empty device but the battery.
    struct Built {
        std::shared_ptr<CleaningController> controller;
        std::shared_ptr<MapStrategy> map;
        std::shared_ptr<BatteryWatch> watch;
    };
    Built build(const std::shared_ptr<AbstractDriveMotor>& motor,
                std::shared_ptr<AbstractCleaningUnit> unit,
                std::shared_ptr<AbstractDustSensor> dust,
                std::shared_ptr<AbstractObstacleSensor> obstacles,
                const DriveFeedback& feedback = {},
                std::shared_ptr<AbstractBatterySensor> battery = nullptr) const;

private:
    // The strategy's drive on `motor` (the avoidance rule backing off on
    // `backOffClock`); `map` is set when it is the map's.
    std::shared_ptr<AbstractDriveController>
    driveFor(const std::shared_ptr<AbstractDriveMotor>& motor,
             const std::shared_ptr<AbstractClock>& backOffClock, const DriveFeedback& feedback,
             std::shared_ptr<MapStrategy>& map) const;
};
