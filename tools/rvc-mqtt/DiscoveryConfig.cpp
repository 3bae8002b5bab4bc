#include "DiscoveryConfig.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

json device(const RobotTopics& topics, const std::string& softwareVersion) {
    return {{"identifiers", json::array({"rvc_core_" + topics.id})},
            {"name", "Robot vacuum " + topics.id},
            {"manufacturer", "rvc_core"},
            {"model", "rvc_core simulated robot"},
            {"sw_version", softwareVersion}};
}

// The fields every entity of the robot shares.
json entity(const RobotTopics& topics, const std::string& softwareVersion, const char* object,
            const char* name) {
    return {{"name", name},
            {"unique_id", topics.id + "_" + object},
            {"availability_topic", topics.availability},
            {"payload_available", "online"},
            {"payload_not_available", "offline"},
            {"device", device(topics, softwareVersion)}};
}

std::string configTopic(const RobotTopics& topics, const char* component, const char* object) {
    return topics.prefix + "/" + component + "/" + topics.id + "/" + object + "/config";
}

json vacuum(const RobotTopics& topics, const std::string& version) {
    json config = entity(topics, version, "vacuum", "Vacuum");
    config["schema"] = "state";
    config["command_topic"] = topics.command;
    config["state_topic"] = topics.state;
    config["json_attributes_topic"] = topics.state;
    config["supported_features"] = json::array({"start", "stop", "return_home", "status"});
    config["payload_start"] = "start";
    config["payload_stop"] = "stop";
    config["payload_pause"] = "pause";
    config["payload_return_to_base"] = "return_to_base";
    return config;
}

json powerSwitch(const RobotTopics& topics, const std::string& version) {
    json config = entity(topics, version, "power", "Power");
    config["command_topic"] = topics.power;
    config["state_topic"] = topics.state;
    config["value_template"] = "{{ value_json.power }}";
    config["payload_on"] = "ON";
    config["payload_off"] = "OFF";
    config["state_on"] = "ON";
    config["state_off"] = "OFF";
    return config;
}

json sensor(const RobotTopics& topics, const std::string& version, const char* object,
            const char* name, const char* field) {
    json config = entity(topics, version, object, name);
    config["state_topic"] = topics.state;
    config["value_template"] = std::string("{{ value_json.") + field + " }}";
    config["state_class"] = "measurement";
    return config;
}

json dustSensor(const RobotTopics& topics, const std::string& version) {
    json config = entity(topics, version, "dust", "Dust");
    config["state_topic"] = topics.state;
    config["value_template"] = "{{ 'ON' if value_json.dust else 'OFF' }}";
    config["payload_on"] = "ON";
    config["payload_off"] = "OFF";
    return config;
}

json mapImage(const RobotTopics& topics, const std::string& version) {
    json config = entity(topics, version, "map", "Map");
    config["image_topic"] = topics.map;
    config["content_type"] = "image/svg+xml";
    return config;
}

} // namespace

std::vector<std::pair<std::string, std::string>>
DiscoveryConfig::messages(const RobotTopics& topics, const std::string& softwareVersion) {
    json cleaned = sensor(topics, softwareVersion, "cleaned", "Cleaned", "cleaned");
    cleaned["unit_of_measurement"] = "%";
    const json suction = sensor(topics, softwareVersion, "suction", "Suction power", "suction");
    return {
        {configTopic(topics, "vacuum", "vacuum"), vacuum(topics, softwareVersion).dump()},
        {configTopic(topics, "switch", "power"), powerSwitch(topics, softwareVersion).dump()},
        {configTopic(topics, "sensor", "cleaned"), cleaned.dump()},
        {configTopic(topics, "sensor", "suction"), suction.dump()},
        {configTopic(topics, "binary_sensor", "dust"), dustSensor(topics, softwareVersion).dump()},
        {configTopic(topics, "image", "map"), mapImage(topics, softwareVersion).dump()},
    };
}

std::string DiscoveryConfig::stateJson(const RobotStatus& status) {
    return json{{"state", RobotStatus::word(status.activity)},
                {"power", status.on ? "ON" : "OFF"},
                {"cleaned", status.cleanedPercent},
                {"suction", status.suction},
                {"dust", status.dust}}
        .dump();
}
