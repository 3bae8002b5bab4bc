#pragma once

#include "JobRecord.h"
#include "RobotStatus.h"
#include "RobotTopics.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The messages of Home Assistant's MQTT discovery for one robot, and the
// JSON of its state topic. Every entity carries a unique_id, the robot's
// one device block, the program's origin block and availability topic, and
// only the options whose value is not the integration's default.
class DiscoveryConfig {
public:
    // entity: a config per entity, <prefix>/<component>/<id>/<object>/config,
    // which every Home Assistant with MQTT discovery reads; device: one config
    // per robot, <prefix>/device/<id>/config with the entities under "cmps",
    // which Home Assistant reads from 2024.11 on.
    enum class Form { entity, device };

    // Where a person finds help with the program, for the origin block.
    static constexpr const char* supportUrl = "https://rvc-core.invalid/rvc-mqtt";

    // (topic, JSON payload): in the entity form the vacuum, the power
    // switch, the cleaned and suction sensors, the dust binary sensor and the
    // map image, in that order; in the device form the one device config.
    static std::vector<std::pair<std::string, std::string>>
    messages(const RobotTopics& topics, const std::string& softwareVersion, Form form);

    // Every topic of the robot on which a retained message may be: the
    // configs of both forms, the state, the map, and the command topics
    // (where a careless client may have retained a command). Not the
    // availability, which is the program's.
    static std::vector<std::string> retainedTopics(const RobotTopics& topics);
    // Of those, what Home Assistant shows of the robot: the configs of both
    // forms, the state and the map (a retained command is ignored anyway).
    static std::vector<std::string> shownTopics(const RobotTopics& topics);

    // The robot's state (RobotStateJson), with "failure" only while the
    // robot is in error, its rooms as Home Assistant's "segments" ({"1":
    // "Kitchen"}, while it knows any) and its last job as "last_job"
    // (JobRecord::toJson), which Home Assistant shows among the vacuum's
    // attributes.
    static std::string stateJson(const RobotStatus& status,
                                 const std::optional<JobRecord>& lastJob = std::nullopt);
};
