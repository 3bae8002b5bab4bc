// SPDX-License-Identifier: MIT
#include "RobotDrive.h"

#include "AbstractDriveStrategy.h"
#include "BounceStrategy.h"

#include <utility>

RobotDrive::Built RobotDrive::build(const std::shared_ptr<AbstractDriveMotor>& motor,
                                    std::shared_ptr<AbstractCleaningUnit> unit,
                                    std::shared_ptr<AbstractDustSensor> dust,
                                    std::shared_ptr<AbstractObstacleSensor> obstacles,
                                    const DriveFeedback& feedback) const {
    CleaningController::Options options;
    if (clock) {
        options.clock = clock;
    }
    if (strategy == StrategyChoice::Strategy::wall) {
        return {std::make_shared<CleaningController>(motor, std::move(unit), std::move(dust),
                                                     std::move(obstacles), std::move(options)),
                nullptr};
    }
    std::shared_ptr<MapStrategy> map;
    std::shared_ptr<AbstractDriveStrategy> driving;
    if (strategy == StrategyChoice::Strategy::map) {
        map = std::make_shared<MapStrategy>(motor, feedback);
        driving = map;
    } else {
        driving = std::make_shared<BounceStrategy>(motor, seed, feedback);
    }
    return {std::make_shared<CleaningController>(std::move(driving), std::move(unit),
                                                 std::move(dust), std::move(obstacles),
                                                 std::move(options)),
            std::move(map)};
}
