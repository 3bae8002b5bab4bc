#include "SimulatorSweepingUnit.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr int switchOnAttempts = 3;

} // namespace

SimulatorSweepingUnit::SimulatorSweepingUnit(std::shared_ptr<AbstractNetwork> simulator)
    : SweepingUnit(simulator), simulator(std::move(simulator)) {
    if (!this->simulator) {
        throw std::invalid_argument("SimulatorSweepingUnit: simulator is null");
    }
}

// Switching on again is harmless, and a sweeper left off by one lost
// datagram would leave the cells behind it dirty while the robot counts
// them clean.
void SimulatorSweepingUnit::turnOn() {
    const std::lock_guard<std::mutex> lock(switching);
    SweepingUnit::turnOn();
    for (int attempt = 0; attempt < switchOnAttempts; ++attempt) {
        if (!simulator->request("SWEEPER_ON").empty()) {
            return;
        }
    }
}

void SimulatorSweepingUnit::turnOff() {
    const std::lock_guard<std::mutex> lock(switching);
    SweepingUnit::turnOff();
    simulator->request("SWEEPER_OFF");
}
