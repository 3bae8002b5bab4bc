#include "ObservedDevices.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace {

std::shared_ptr<DeviceReadings> required(std::shared_ptr<DeviceReadings> readings,
                                         const char* device) {
    if (!readings) {
        throw std::invalid_argument(std::string(device) + ": readings is null");
    }
    return readings;
}

} // namespace

ObservedSweepingUnit::ObservedSweepingUnit(std::shared_ptr<DriveFence> fence,
                                           std::shared_ptr<DeviceReadings> readings,
                                           std::function<void()> changed)
    : SimulatorSweepingUnit(fence), fence(std::move(fence)),
      readings(required(std::move(readings), "ObservedSweepingUnit")), changed(std::move(changed)) {
}

void ObservedSweepingUnit::turnOff() {
    SimulatorSweepingUnit::turnOff();
    note(0);
}

void ObservedSweepingUnit::boostMode() {
    SimulatorSweepingUnit::boostMode();
    note(suction());
}

void ObservedSweepingUnit::normalMode() {
    SimulatorSweepingUnit::normalMode();
    note(suction());
}

std::int32_t ObservedSweepingUnit::suction() const {
    return isOn() && fence->isOpen() ? power : 0;
}

void ObservedSweepingUnit::note(std::int32_t suction) {
    if (readings->suction.exchange(suction) != suction && changed) {
        changed();
    }
}

ObservedDustSensor::ObservedDustSensor(std::shared_ptr<AbstractNetwork> simulator,
                                       std::shared_ptr<DeviceReadings> readings,
                                       std::function<void()> changed)
    : SimulatorDustSensor(std::move(simulator)),
      readings(required(std::move(readings), "ObservedDustSensor")), changed(std::move(changed)) {}

void ObservedDustSensor::turnOff() {
    SimulatorDustSensor::turnOff();
    note(false);
}

bool ObservedDustSensor::findDust() {
    const bool found = SimulatorDustSensor::findDust();
    note(found);
    return found;
}

void ObservedDustSensor::note(bool dust) {
    if (readings->dust.exchange(dust) != dust && changed) {
        changed();
    }
}
