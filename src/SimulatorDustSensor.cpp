#include "SimulatorDustSensor.h"

#include <iostream>
#include <stdexcept>
#include <utility>

SimulatorDustSensor::SimulatorDustSensor(std::shared_ptr<AbstractNetwork> simulator)
    : DustSensor(simulator), simulator(std::move(simulator)) {
    if (!this->simulator) {
        throw std::invalid_argument("SimulatorDustSensor: simulator is null");
    }
}

bool SimulatorDustSensor::findDust() {
    if (!isOn()) {
        std::cout << "[SimulatorDustSensor] cannot find dust: power off\n";
        return false;
    }
    dust = simulator->request("FIND_DUST") == "DUST 1";
    std::cout << "[SimulatorDustSensor] dust detected: " << (dust ? "true" : "false") << '\n';
    return dust;
}
