#pragma once

#include "AbstractNetwork.h"
#include "DeviceReadings.h"
#include "SimulatorDustSensor.h"
#include "SimulatorSweepingUnit.h"

#include <memory>

// The simulator's sweeping unit, which also notes its suction in the readings:
// the power of each mode it selects, and 0 once it is switched off. It never
// reads the power where the host's thread switches it, since the loop thread
// may be selecting a mode at that moment.
class ObservedSweepingUnit : public SimulatorSweepingUnit {
public:
    // Throws std::invalid_argument when either is empty.
    ObservedSweepingUnit(std::shared_ptr<AbstractNetwork> simulator,
                         std::shared_ptr<DeviceReadings> readings);

    void turnOff() override;
    void boostMode() override;
    void normalMode() override;

private:
    void note();

    std::shared_ptr<DeviceReadings> readings;
};

// The simulator's dust sensor, which also notes each finding in the readings
// (and "no dust" when it is switched off).
class ObservedDustSensor : public SimulatorDustSensor {
public:
    // Throws std::invalid_argument when either is empty.
    ObservedDustSensor(std::shared_ptr<AbstractNetwork> simulator,
                       std::shared_ptr<DeviceReadings> readings);

    void turnOff() override;
    bool findDust() override;

private:
    std::shared_ptr<DeviceReadings> readings;
};
