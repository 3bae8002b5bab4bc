#include "SweepingUnit.h"

#include <iostream>
#include <utility>

namespace {
constexpr std::int32_t boostPower = 100;
constexpr std::int32_t normalPower = 50;
} // namespace

SweepingUnit::SweepingUnit(std::shared_ptr<AbstractNetwork> network)
    : network(std::move(network)) {}

bool SweepingUnit::isOn() const {
    return on;
}

void SweepingUnit::turnOn() {
    on = true;
}

void SweepingUnit::turnOff() {
    on = false;
}

void SweepingUnit::clean(bool boost) {
    if (!isOn()) {
        std::cout << "[SweepingUnit] cannot clean: power off\n";
        return;
    }
    if (boost) {
        boostMode();
    } else {
        normalMode();
    }
    std::cout << "[SweepingUnit] clean with power " << power << '\n';
}

void SweepingUnit::boostMode() {
    power = boostPower;
    std::cout << "[SweepingUnit] boost mode\n";
}

void SweepingUnit::normalMode() {
    power = normalPower;
    std::cout << "[SweepingUnit] normal mode\n";
}
