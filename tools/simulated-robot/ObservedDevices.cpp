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

ObservedSweepingUnit::ObservedSweepingUnit(std::shared_ptr<AbstractNetwork> simulator,
                                           std::shared_ptr<DeviceReadings> readings)
    : SimulatorSweepingUnit(std::move(simulator)),
      readings(required(std::move(readings), "ObservedSweepingUnit")) {}

void ObservedSweepingUnit::turnOff() {
    SimulatorSweepingUnit::turnOff();
    readings->suction = 0;
}

void ObservedSweepingUnit::boostMode() {
    SimulatorSweepingUnit::boostMode();
    note();
}

void ObservedSweepingUnit::normalMode() {
    SimulatorSweepingUnit::normalMode();
    note();
}

void ObservedSweepingUnit::note() {
    readings->suction = isOn() ? power : 0;
}

ObservedDustSensor::ObservedDustSensor(std::shared_ptr<AbstractNetwork> simulator,
                                       std::shared_ptr<DeviceReadings> readings)
    : SimulatorDustSensor(std::move(simulator)),
      readings(required(std::move(readings), "ObservedDustSensor")) {}

void ObservedDustSensor::turnOff() {
    SimulatorDustSensor::turnOff();
    readings->dust = false;
}

bool ObservedDustSensor::findDust() {
    const bool found = SimulatorDustSensor::findDust();
    readings->dust = found;
    return found;
}
