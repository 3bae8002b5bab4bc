#include "DiscoveryConfig.h"

#include "RobotStateJson.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

constexpr int commandQos = 1;

// One entity of the robot: its platform, its object id and the options that
// are its own.
struct Component {
    const char* platform;
    const char* object;
    json options;
};

json device(const RobotTopics& topics, const std::string& softwareVersion) {
    return {{"identifiers", json::array({"rvc_core_" + topics.id})},
            {"name", "Robot vacuum " + topics.id},
            {"manufacturer", "rvc_core"},
            {"model", "rvc_core simulated robot"},
            {"sw_version", softwareVersion}};
}

json origin(const std::string& softwareVersion) {
    return {{"name", "rvc-mqtt"},
            {"sw_version", softwareVersion},
            {"support_url", DiscoveryConfig::supportUrl}};
}

json sensor(const RobotTopics& topics, const char* name, const char* field) {
    return {{"name", name},
            {"state_topic", topics.state},
            {"value_template", std::string("{{ value_json.") + field + " }}"},
            {"state_class", "measurement"},
            {"unit_of_measurement", "%"}};
}

// The battery is an entity of its own, the vacuum's battery being
// deprecated; an unknown charge is null in the state and "None" here, which
// Home Assistant shows as unknown.
json batterySensor(const RobotTopics& topics) {
    json battery = sensor(topics, "Battery", "battery");
    battery["device_class"] = "battery";
    return battery;
}

// The vacuum takes the device's name (name null); pause leaves the robot on
// and reports "paused", and start resumes. Commands come at QoS 1, so that
// the broker keeps them for the program across a short absence. The rooms
// go to Home Assistant as the state's "segments", and the ones a person
// picks come back on the clean-segments topic. A person's carry_to_dock has
// no button of its own there: vacuum.send_command publishes it, as it is, to
// the command topic the other words take.
std::vector<Component> components(const RobotTopics& topics) {
    return {
        {"vacuum",
         "vacuum",
         {{"name", nullptr},
          {"command_topic", topics.command},
          {"clean_segments_command_topic", topics.cleanRooms},
          {"send_command_topic", topics.command},
          {"state_topic", topics.state},
          {"json_attributes_topic", topics.state},
          {"supported_features",
           json::array({"start", "stop", "pause", "return_home", "send_command"})},
          {"qos", commandQos}}},
        {"switch",
         "power",
         {{"name", "Power"},
          {"command_topic", topics.power},
          {"state_topic", topics.state},
          {"value_template", "{{ value_json.power }}"},
          {"qos", commandQos}}},
        {"sensor", "cleaned", sensor(topics, "Cleaned", "cleaned")},
        {"sensor", "suction", sensor(topics, "Suction power", "suction")},
        {"sensor", "battery", batterySensor(topics)},
        {"binary_sensor",
         "charging",
         {{"name", "Charging"},
          {"state_topic", topics.state},
          {"device_class", "battery_charging"},
          {"value_template", "{{ 'ON' if value_json.charging else 'OFF' }}"}}},
        {"binary_sensor",
         "dust",
         {{"name", "Dust"},
          {"state_topic", topics.state},
          {"value_template", "{{ 'ON' if value_json.dust else 'OFF' }}"}}},
        {"image",
         "map",
         {{"name", "Map"}, {"image_topic", topics.map}, {"content_type", "image/svg+xml"}}},
    };
}

std::string uniqueId(const RobotTopics& topics, const Component& component) {
    return "rvc_core_" + topics.id + "_" + component.object;
}

std::string entityTopic(const RobotTopics& topics, const Component& component) {
    return topics.prefix + "/" + component.platform + "/" + topics.id + "/" + component.object +
           "/config";
}

std::string deviceTopic(const RobotTopics& topics) {
    return topics.prefix + "/device/" + topics.id + "/config";
}

std::vector<std::pair<std::string, std::string>>
entityMessages(const RobotTopics& topics, const std::string& softwareVersion) {
    std::vector<std::pair<std::string, std::string>> messages;
    for (Component& component : components(topics)) {
        json& config = component.options;
        config["unique_id"] = uniqueId(topics, component);
        config["availability_topic"] = topics.availability;
        config["device"] = device(topics, softwareVersion);
        config["origin"] = origin(softwareVersion);
        messages.emplace_back(entityTopic(topics, component), config.dump());
    }
    return messages;
}

std::pair<std::string, std::string> deviceMessage(const RobotTopics& topics,
                                                  const std::string& softwareVersion) {
    json entities = json::object();
    for (Component& component : components(topics)) {
        json& config = component.options;
        config["p"] = component.platform;
        config["unique_id"] = uniqueId(topics, component);
        entities[component.object] = std::move(config);
    }
    const json config = {{"dev", device(topics, softwareVersion)},
                         {"o", origin(softwareVersion)},
                         {"availability_topic", topics.availability},
                         {"cmps", std::move(entities)}};
    return {deviceTopic(topics), config.dump()};
}

} // namespace

std::vector<std::pair<std::string, std::string>>
DiscoveryConfig::messages(const RobotTopics& topics, const std::string& softwareVersion,
                          Form form) {
    if (form == Form::device) {
        return {deviceMessage(topics, softwareVersion)};
    }
    return entityMessages(topics, softwareVersion);
}

std::vector<std::string> DiscoveryConfig::shownTopics(const RobotTopics& topics) {
    std::vector<std::string> shown;
    for (const Component& component : components(topics)) {
        shown.push_back(entityTopic(topics, component));
    }
    shown.insert(shown.end(), {deviceTopic(topics), topics.state, topics.map});
    return shown;
}

std::vector<std::string> DiscoveryConfig::retainedTopics(const RobotTopics& topics) {
    std::vector<std::string> retained = shownTopics(topics);
    const std::vector<std::string> commands = topics.commandTopics();
    retained.insert(retained.end(), commands.begin(), commands.end());
    return retained;
}

// Home Assistant reads every key of the state topic as an attribute of the
// vacuum: "failure" is there only while it tells something.
std::string DiscoveryConfig::stateJson(const RobotStatus& status,
                                       const std::optional<JobRecord>& lastJob) {
    json state = RobotStateJson::object(status, RobotStateJson::FailureKey::onlyInError);
    if (!status.rooms.empty()) {
        json segments = json::object();
        for (const RobotStatus::Room& room : status.rooms) {
            segments[std::to_string(room.id)] = room.name;
        }
        state["segments"] = std::move(segments);
    }
    if (lastJob) {
        state["last_job"] = lastJob->toJson();
    }
    return RobotStateJson::text(state);
}
