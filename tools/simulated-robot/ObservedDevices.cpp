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

ObservedSweepingUnit::ObservedSweepingUnit(std::shared_ptr<AbstractNetwork> network,
                                           std::shared_ptr<DeviceReadings> readings)
    : SweepingUnit(std::move(network)),
      readings(required(std::move(readings), "ObservedSweepingUnit")) {}

void ObservedSweepingUnit::turnOff() {
    SweepingUnit::turnOff();
    readings->suction = 0;
}

void ObservedSweepingUnit::boostMode() {
    SweepingUnit::boostMode();
    note();
}

void ObservedSweepingUnit::normalMode() {
    SweepingUnit::normalMode();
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
