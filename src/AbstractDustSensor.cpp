#include "AbstractDustSensor.h"

bool AbstractDustSensor::isOn() const {
    return on;
}

void AbstractDustSensor::turnOn() {
    on = true;
}

void AbstractDustSensor::turnOff() {
    on = false;
}
