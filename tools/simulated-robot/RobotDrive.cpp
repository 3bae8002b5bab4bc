// SPDX-License-Identifier: MIT
#include "RobotDrive.h"

#include "AbstractDriveStrategy.h"
#include "BounceStrategy.h"
#include "DriveController.h"

#include <utility>

std::shared_ptr<AbstractDriveController>
RobotDrive::driveFor(const std::shared_ptr<AbstractDriveMotor>& motor,
                     const std::shared_ptr<AbstractClock>& backOffClock,
                     const DriveFeedback& feedback, std::shared_ptr<MapStrategy>& map) const {
    if (strategy == StrategyChoice::Strategy::map) {
        map = std::make_shared<MapStrategy>(motor, feedback);
        return map;
    }
    if (strategy == StrategyChoice::Strategy::bounce) {
        return std::make_shared<BounceStrategy>(motor, seed, feedback);
    }
    return std::make_shared<DriveController>(motor, backOffClock);
}

RobotDrive::Built RobotDrive::build(const std::shared_ptr<AbstractDriveMotor>& motor,
                                    std::shared_ptr<AbstractCleaningUnit> unit,
                                    std::shared_ptr<AbstractDustSensor> dust,
                                    std::shared_ptr<AbstractObstacleSensor> obstacles,
                                    const DriveFeedback& feedback,
                                    std::shared_ptr<AbstractBatterySensor> battery) const {
    CleaningController::Options options;
    if (clock) {
        options.clock = clock;
    }
    if (strategy == StrategyChoice::Strategy::wall && !battery) {
        return {std::make_shared<CleaningController>(motor, std::move(unit), std::move(dust),
                                                     std::move(obstacles), std::move(options)),
                nullptr, nullptr};
    }
    std::shared_ptr<MapStrategy> map;
    std::shared_ptr<AbstractDriveController> drive = driveFor(motor, options.clock, feedback, map);
    std::shared_ptr<BatteryWatch> watch;
    if (battery && map) {
        watch = std::make_shared<BatteryWatch>(
            drive, std::move(battery), 0,
            [map](const std::optional<BatteryReading>& reading) { map->noteBattery(reading); });
    } else if (battery) {
        watch = std::make_shared<BatteryWatch>(drive, std::move(battery), lowBatteryPercent);
    }
    std::shared_ptr<AbstractDriveStrategy> driving =
        watch ? watch : std::dynamic_pointer_cast<AbstractDriveStrategy>(drive);
    return {std::make_shared<CleaningController>(std::move(driving), std::move(unit),
                                                 std::move(dust), std::move(obstacles),
                                                 std::move(options)),
            std::move(map), std::move(watch)};
}
