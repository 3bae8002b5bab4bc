#include "DustSensor.h"

#include <iostream>
#include <utility>

DustSensor::DustSensor(std::shared_ptr<AbstractNetwork> network) : network(std::move(network)) {}

DustSensor::DustSensor(bool dust) {
    this->dust = dust;
}

bool DustSensor::isOn() const {
    return on;
}

void DustSensor::turnOn() {
    on = true;
}

void DustSensor::turnOff() {
    on = false;
}

bool DustSensor::findDust() {
    if (!isOn()) {
        std::cout << "[DustSensor] cannot find dust: power off\n";
        return false;
    }
    std::cout << "[DustSensor] dust detected: " << (dust ? "true" : "false") << '\n';
    return dust;
}
