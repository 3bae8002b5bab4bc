// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractCleaningUnit.h"
#include "AbstractClock.h"
#include "AbstractDriveMotor.h"
#include "AbstractDustSensor.h"
#include "AbstractObstacleSensor.h"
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

    // The controller on these devices, and the map strategy when it drives
    // (empty otherwise); the map and bounce strategies learn from `feedback`
    // what the motions and readings did. Throws std::invalid_argument for an
    // empty device.
    struct Built {
        std::shared_ptr<CleaningController> controller;
        std::shared_ptr<MapStrategy> map;
    };
    Built build(const std::shared_ptr<AbstractDriveMotor>& motor,
                std::shared_ptr<AbstractCleaningUnit> unit,
                std::shared_ptr<AbstractDustSensor> dust,
                std::shared_ptr<AbstractObstacleSensor> obstacles,
                const DriveFeedback& feedback = {}) const;
};
