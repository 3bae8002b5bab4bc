#include "AbstractObstacleSensor.h"

#include <iostream>

bool AbstractObstacleSensor::isOn() const {
    return on;
}

void AbstractObstacleSensor::turnOn() {
    on = true;
    std::cout << "[ObstacleSensor] turn on\n";
}

void AbstractObstacleSensor::turnOff() {
    on = false;
    std::cout << "[ObstacleSensor] turn off\n";
}
