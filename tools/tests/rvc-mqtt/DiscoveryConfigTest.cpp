// The discovery configs as Home Assistant's MQTT integration reads them, in
// both forms: the keys of each entity, and nothing that only repeats a
// default or that the integration has deprecated.

#include "DiscoveryConfig.h"

#include "RobotTopics.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using nlohmann::json;

// The form's name in the test lists.
inline void PrintTo(DiscoveryConfig::Form form, std::ostream* out) {
    *out << (form == DiscoveryConfig::Form::entity ? "entity" : "device");
}

namespace {

// Turns the discovery messages for one robot into a map from object to platform and options, the
// same for both forms. One table of expected options is then checked against either form: the
// shared options are compared and taken off first, and what remains must equal the table exactly.
// A last test compares the lists of retained and shown topics with the topics that the messages
// really use.
const RobotTopics kit("kit", "homeassistant", "rvc/kit/availability");

// One entity as Home Assistant ends up with it: the device form's shared
// options merged into each component.
struct Entity {
    // Taken from the topic in the entity form and from the component's "p" in the device form.
    std::string platform;
    json config;
};

std::map<std::string, Entity> entitiesOf(DiscoveryConfig::Form form) {
    std::map<std::string, Entity> entities;
    // The version only has to come back as "sw_version" in the device and origin options that the
    // test compares.
    for (const auto& [topic, payload] : DiscoveryConfig::messages(kit, "9.8.7", form)) {
        const json config = json::parse(payload);
        if (form == DiscoveryConfig::Form::entity) {
            // homeassistant/<platform>/kit/<object>/config
            const std::size_t platformEnd = topic.find('/', 14);
            // In homeassistant/vacuum/kit/vacuum/config the platform starts at 14, after
            // "homeassistant/", and ends at 20. The next slash is at 24, so the object starts at
            // 25 and the five characters from 20 are "/kit/".
            const std::size_t objectBegin = topic.find('/', platformEnd + 1) + 1;
            EXPECT_EQ(topic.substr(platformEnd, objectBegin - platformEnd), "/kit/") << topic;
            // The 7 is the length of "/config": of the 38 characters in that example, 38 - 7 - 25
            // = 6 are left for the object, "vacuum".
            entities[topic.substr(objectBegin, topic.size() - 7 - objectBegin)] = {
                topic.substr(14, platformEnd - 14), config};
            EXPECT_EQ(topic.compare(topic.size() - 7, 7, "/config"), 0) << topic;
            continue;
        }
        EXPECT_EQ(topic, "homeassistant/device/kit/config");
        // The merge below copies only the keys it knows, so an extra one at the top would vanish
        // unseen without this count.
        EXPECT_EQ(config.size(), 4U) << "dev, o, availability_topic, cmps: " << payload;
        for (const auto& [object, component] : config.at("cmps").items()) {
            json merged = component;
            // The platform is compared on its own; left in, "p" would count as an option that the
            // entity form does not have.
            merged.erase("p");
            // Stored under the long names that the entity form uses, so that the test needs no
            // case for the form.
            merged["device"] = config.at("dev");
            merged["origin"] = config.at("o");
            merged["availability_topic"] = config.at("availability_topic");
            entities[object] = {component.at("p").get<std::string>(), merged};
        }
    }
    return entities;
}

struct Expected {
    const char* object;
    const char* platform;
    // Becomes a JSON object for the comparison. A nullptr value is a JSON null that must be
    // present: the vacuum's "name" may not simply be left out.
    std::map<std::string, json> own; // every option of its own, with its value
};

// One row for each entity, whatever the form. The options under test here are only the entity's
// own; a new option in DiscoveryConfig needs its entry here, or the exact comparison fails. "qos"
// belongs only to the two rows with a command topic, vacuum and power.
const std::vector<Expected> expected = {
    {"vacuum",
     "vacuum",
     {{"name", nullptr},
      {"command_topic", "rvc/kit/command"},
      // Home Assistant's way to clean the rooms (segments) a person picks.
      {"clean_segments_command_topic", "rvc/kit/rooms/clean"},
      // Home Assistant's vacuum.send_command: how a person's carry_to_dock comes.
      {"send_command_topic", "rvc/kit/command"},
      {"state_topic", "rvc/kit/state"},
      {"json_attributes_topic", "rvc/kit/state"},
      {"supported_features",
       json::array({"start", "stop", "pause", "return_home", "send_command"})},
      {"qos", 1}}},
    {"power",
     "switch",
     {{"name", "Power"},
      {"command_topic", "rvc/kit/power/set"},
      {"state_topic", "rvc/kit/state"},
      {"value_template", "{{ value_json.power }}"},
      {"qos", 1}}},
    {"cleaned",
     "sensor",
     {{"name", "Cleaned"},
      {"state_topic", "rvc/kit/state"},
      {"value_template", "{{ value_json.cleaned }}"},
      {"state_class", "measurement"},
      {"unit_of_measurement", "%"}}},
    {"suction",
     "sensor",
     {{"name", "Suction power"},
      {"state_topic", "rvc/kit/state"},
      {"value_template", "{{ value_json.suction }}"},
      {"state_class", "measurement"},
      {"unit_of_measurement", "%"}}},
    // The battery as its own entities, not the vacuum's deprecated battery.
    {"battery",
     "sensor",
     {{"name", "Battery"},
      {"state_topic", "rvc/kit/state"},
      {"value_template", "{{ value_json.battery }}"},
      {"device_class", "battery"},
      {"state_class", "measurement"},
      {"unit_of_measurement", "%"}}},
    {"charging",
     "binary_sensor",
     {{"name", "Charging"},
      {"state_topic", "rvc/kit/state"},
      {"device_class", "battery_charging"},
      {"value_template", "{{ 'ON' if value_json.charging else 'OFF' }}"}}},
    {"dust",
     "binary_sensor",
     {{"name", "Dust"},
      {"state_topic", "rvc/kit/state"},
      {"value_template", "{{ 'ON' if value_json.dust else 'OFF' }}"}}},
    {"map",
     "image",
     {{"name", "Map"}, {"image_topic", "rvc/kit/map"}, {"content_type", "image/svg+xml"}}},
};

class DiscoveryForms : public ::testing::TestWithParam<DiscoveryConfig::Form> {};

TEST_P(DiscoveryForms, EveryEntityHasExactlyItsOwnOptionsAndTheSharedOnes) {
    const std::map<std::string, Entity> entities = entitiesOf(GetParam());
    // The same number of entities, together with finding each expected one below, proves that
    // there is no entity beyond the table.
    ASSERT_EQ(entities.size(), expected.size());
    for (const Expected& entity : expected) {
        SCOPED_TRACE(entity.object);
        // Stops the test here, because at() would throw for an entity that is missing.
        ASSERT_EQ(entities.count(entity.object), 1U);
        const Entity& found = entities.at(entity.object);
        EXPECT_EQ(found.platform, entity.platform);
        // A copy, since the shared options are erased from it further down.
        json config = found.config;
        // The object makes the id differ between the entities of a robot: the battery's is
        // rvc_core_kit_battery.
        EXPECT_EQ(config.at("unique_id"), std::string("rvc_core_kit_") + entity.object);
        EXPECT_EQ(config.at("availability_topic"), "rvc/kit/availability");
        EXPECT_EQ(config.at("device"), json({{"identifiers", json::array({"rvc_core_kit"})},
                                             {"name", "Robot vacuum kit"},
                                             {"manufacturer", "rvc_core"},
                                             {"model", "rvc_core simulated robot"},
                                             {"sw_version", "9.8.7"}}));
        EXPECT_EQ(config.at("origin"), json({{"name", "rvc-mqtt"},
                                             {"sw_version", "9.8.7"},
                                             {"support_url", DiscoveryConfig::supportUrl}}));
        // Erased only after their values were checked above, so that the remainder can be compared
        // with the table as a whole.
        for (const char* shared : {"unique_id", "availability_topic", "device", "origin"}) {
            config.erase(shared);
        }
        // Nothing else: no deprecated "schema", no payload or state that
        // only repeats the integration's default.
        EXPECT_EQ(config, json(entity.own));
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, DiscoveryForms,
                         ::testing::Values(DiscoveryConfig::Form::entity,
                                           DiscoveryConfig::Form::device),
                         [](const ::testing::TestParamInfo<DiscoveryConfig::Form>& info) {
                             // GoogleTest takes these as parts of test names, which must be unique
                             // and may not contain spaces or punctuation.
                             return info.param == DiscoveryConfig::Form::entity ? "Entity"
                                                                                : "Device";
                         });

TEST(DiscoveryConfig, TheRetainedTopicsCoverTheConfigsOfBothFormsAndTheRobotsOwn) {
    const std::vector<std::string> retained = DiscoveryConfig::retainedTopics(kit);
    const std::set<std::string> unique(retained.begin(), retained.end());
    // A set drops duplicates, so equal sizes mean that no topic is listed twice.
    EXPECT_EQ(unique.size(), retained.size());
    std::vector<std::string> wanted{kit.state, kit.map,        kit.command,
                                    kit.power, kit.cleanRooms, kit.renameRooms};
    // The configs of both forms are wanted, whichever one is in use. Only the topics are taken
    // from the messages, so the version given does not matter.
    for (const auto form : {DiscoveryConfig::Form::entity, DiscoveryConfig::Form::device}) {
        for (const auto& message : DiscoveryConfig::messages(kit, "1", form)) {
            wanted.push_back(message.first);
        }
    }
    // Compared as sets, so the order of the list is free, but a topic too many fails just as one
    // too few does.
    EXPECT_EQ(unique, std::set<std::string>(wanted.begin(), wanted.end()));
    // What Home Assistant shows: all of them but the command topics.
    const std::vector<std::string> shown = DiscoveryConfig::shownTopics(kit);
    std::set<std::string> commands;
    // Collects the retained topics that are not shown; these must be exactly the four that carry
    // commands, so the state, the map and all configs have to be in the shown list.
    for (const std::string& topic : retained) {
        if (std::find(shown.begin(), shown.end(), topic) == shown.end()) {
            commands.insert(topic);
        }
    }
    EXPECT_EQ(commands,
              std::set<std::string>({kit.command, kit.power, kit.cleanRooms, kit.renameRooms}));
}

} // namespace
