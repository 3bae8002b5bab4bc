#include "SimulatorSweepingUnit.h"

#include <stdexcept>
#include <utility>

SimulatorSweepingUnit::SimulatorSweepingUnit(std::shared_ptr<AbstractNetwork> simulator)
    : SweepingUnit(simulator), simulator(std::move(simulator)) {
    if (!this->simulator) {
        throw std::invalid_argument("SimulatorSweepingUnit: simulator is null");
    }
}

void SimulatorSweepingUnit::turnOn() {
    const std::lock_guard<std::mutex> lock(switching);
    SweepingUnit::turnOn();
    simulator->request("SWEEPER_ON");
}

void SimulatorSweepingUnit::turnOff() {
    const std::lock_guard<std::mutex> lock(switching);
    SweepingUnit::turnOff();
    simulator->request("SWEEPER_OFF");
}
