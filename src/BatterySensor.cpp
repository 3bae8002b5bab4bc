// SPDX-License-Identifier: MIT
#include "BatterySensor.h"

#include <locale>
#include <sstream>
#include <string>
#include <utility>

namespace {

const char* const batteryRequest = "BATTERY";
const char* const batteryKeyword = "BATTERY";

// The keyword, the charge, the full charge and the charging flag, each item
// after white space, by the rules of formatted input in the classic locale.
std::optional<BatteryReading> parseReply(const std::string& reply) {
    std::istringstream in(reply);
    in.imbue(std::locale::classic());
    std::string keyword;
    BatteryReading reading;
    int charging = 0;
    in >> keyword >> reading.charge >> reading.capacity >> charging;
    if (in.fail() || keyword != batteryKeyword || reading.capacity < 1 || reading.charge < 0 ||
        reading.charge > reading.capacity || (charging != 0 && charging != 1)) {
        return std::nullopt;
    }
    reading.charging = charging == 1;
    return reading;
}

} // namespace

BatterySensor::BatterySensor(std::shared_ptr<AbstractNetwork> network)
    : network(std::move(network)) {}

bool BatterySensor::isOn() const {
    return on;
}

void BatterySensor::turnOn() {
    on = true;
}

void BatterySensor::turnOff() {
    on = false;
}

std::optional<BatteryReading> BatterySensor::findBattery() {
    if (!isOn() || !network) {
        return std::nullopt;
    }
    return parseReply(network->request(batteryRequest));
}
