#include "SimulatorSweepingUnit.h"

#include <stdexcept>
#include <utility>

SimulatorSweepingUnit::SimulatorSweepingUnit(std::shared_ptr<AbstractCleaningUnit> unit,
                                             std::shared_ptr<AbstractNetwork> simulator)
    : unit(std::move(unit)), simulator(std::move(simulator)) {
    if (!this->unit || !this->simulator) {
        throw std::invalid_argument("SimulatorSweepingUnit: unit or simulator is null");
    }
}

bool SimulatorSweepingUnit::isOn() const {
    return unit->isOn();
}

void SimulatorSweepingUnit::turnOn() {
    const std::lock_guard<std::mutex> lock(switching);
    unit->turnOn();
    simulator->request("SWEEPER_ON");
}

void SimulatorSweepingUnit::turnOff() {
    const std::lock_guard<std::mutex> lock(switching);
    unit->turnOff();
    simulator->request("SWEEPER_OFF");
}

void SimulatorSweepingUnit::clean(bool dust) {
    unit->clean(dust);
}

void SimulatorSweepingUnit::boostMode() {
    unit->boostMode();
}

void SimulatorSweepingUnit::normalMode() {
    unit->normalMode();
}
