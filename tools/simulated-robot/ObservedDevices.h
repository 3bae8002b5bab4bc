#pragma once

#include "AbstractNetwork.h"
#include "DeviceReadings.h"
#include "DriveFence.h"
#include "SimulatorDustSensor.h"
#include "SimulatorSweepingUnit.h"

#include <functional>
#include <memory>

// The simulator's sweeping unit behind the robot's fence, which also notes its
// suction in the readings: the power of each mode it selects, and 0 once it is
// switched off. A mode selected while the fence is closed reaches no sweeper
// (the fence held its SWEEPER_ON back) and counts as 0. It never reads the
// power where the host's thread switches it, since the loop thread may be
// selecting a mode at that moment. `changed`, when given, is called after a
// reading changed, on the thread that changed it.
class ObservedSweepingUnit : public SimulatorSweepingUnit {
public:
    // Throws std::invalid_argument when either is empty.
    ObservedSweepingUnit(std::shared_ptr<DriveFence> fence,
                         std::shared_ptr<DeviceReadings> readings,
                         std::function<void()> changed = {});

    void turnOff() override;
    void boostMode() override;
    void normalMode() override;

private:
    void note(std::int32_t suction);
    std::int32_t suction() const;

    std::shared_ptr<DriveFence> fence;
    std::shared_ptr<DeviceReadings> readings;
    std::function<void()> changed;
};

// The simulator's dust sensor, which also notes each finding in the readings
// (and "no dust" when it is switched off); `changed` as above.
class ObservedDustSensor : public SimulatorDustSensor {
public:
    // Throws std::invalid_argument when either is empty.
    ObservedDustSensor(std::shared_ptr<AbstractNetwork> simulator,
                       std::shared_ptr<DeviceReadings> readings,
                       std::function<void()> changed = {});

    void turnOff() override;
    bool findDust() override;

private:
    void note(bool dust);

    std::shared_ptr<DeviceReadings> readings;
    std::function<void()> changed;
};
