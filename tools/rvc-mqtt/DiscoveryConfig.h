#pragma once

#include "RobotStatus.h"
#include "RobotTopics.h"

#include <string>
#include <utility>
#include <vector>

// The messages of Home Assistant's MQTT discovery for one robot, and the
// JSON of its state topic. Every entity carries a unique_id, the robot's
// one device block and the program's availability topic.
class DiscoveryConfig final {
public:
    // (topic, JSON payload) of the vacuum, the power switch, the cleaned and
    // suction sensors, the dust binary sensor and the map image, in that order.
    static std::vector<std::pair<std::string, std::string>>
    messages(const RobotTopics& topics, const std::string& softwareVersion);

    // {"state":"cleaning","power":"ON","cleaned":17,"suction":50,"dust":false}
    static std::string stateJson(const RobotStatus& status);
};
