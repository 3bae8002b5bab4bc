#include "ObstacleSensor.h"

#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace {

const char* const obstacleRequest = "FIND_OBSTACLE";
const char* const obstacleKeyword = "OBSTACLE";

// The keyword, then four integers within the signed 32-bit range, each item
// after white space, by the rules of formatted input in the classic locale.
std::optional<ObstacleReading> parseReply(const std::string& reply) {
    std::istringstream in(reply);
    in.imbue(std::locale::classic());
    std::string keyword;
    ObstacleReading reading{};
    in >> keyword >> reading[0] >> reading[1] >> reading[2] >> reading[3];
    if (in.fail() || keyword != obstacleKeyword) {
        return std::nullopt;
    }
    for (auto& side : reading) {
        side = side != 0 ? 1 : 0;
    }
    return reading;
}

} // namespace

ObstacleSensor::ObstacleSensor(std::shared_ptr<AbstractNetwork> network)
    : network(std::move(network)) {}

ObstacleSensor::ObstacleSensor(const ObstacleReading& reading) : fixed(true) {
    obstacles = reading;
}

bool ObstacleSensor::isOn() const {
    return on;
}

void ObstacleSensor::turnOn() {
    on = true;
}

void ObstacleSensor::turnOff() {
    on = false;
}

ObstacleReading ObstacleSensor::findObstacle() {
    known = false;
    if (!isOn()) {
        return {};
    }
    if (!network) {
        known = fixed;
        return obstacles;
    }
    const std::optional<ObstacleReading> reading = parseReply(network->request(obstacleRequest));
    if (!reading) {
        return {};
    }
    obstacles = *reading;
    known = true;
    return obstacles;
}

bool ObstacleSensor::lastReadingKnown() const {
    return known;
}
