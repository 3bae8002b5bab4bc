#pragma once

#include "CommandLine.h"
#include "DiscoveryConfig.h"
#include "SimulatedBattery.h"
#include "StrategyChoice.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The command line of rvc-mqtt. The password never comes from the command
// line: from --password-file, or else from the environment variable
// RVC_MQTT_PASSWORD; either way without a trailing CR or LF.
struct MqttOptions {
    static constexpr int maxRobots = 2000;
    static constexpr const char* passwordVariable = "RVC_MQTT_PASSWORD";
    // Longer prefixes are mistakes: Home Assistant's own is 13 bytes.
    static constexpr std::size_t maxPrefixLength = 128;
    static constexpr int maxMapPeriod = 3600;
    static constexpr int maxSession = 3600;

    std::string host = "127.0.0.1";
    int port = 1883;
    int robots = 1;
    std::string id = "rvc";
    std::string mapFile; // empty: the built-in room
    // A running rvc-sim that one robot drives; empty: rooms simulated here.
    std::optional<CommandLine::HostPort> simulator;
    std::string stateFolder; // empty: nothing kept (main() fills in the default)
    std::string discoveryPrefix = "homeassistant";
    DiscoveryConfig::Form discovery = DiscoveryConfig::Form::entity;
    int mapPeriodSeconds = 30; // while cleaning, a map at most this often
    int sessionSeconds = 60;   // the broker keeps the session this long after a loss
    std::string username;      // empty: no credentials
    std::optional<std::string> password;
    std::string cafile; // empty: no TLS
    std::string certfile;
    std::string keyfile;
    bool forget = false; // remove the robots' retained messages, and end
    StrategyChoice::Strategy strategy = StrategyChoice::Strategy::wall;
    bool showOwnMap = false; // the map image: the robot's own map, not the room
    // Empty: the map's battery line, else the default.
    std::optional<SimulatedBattery> battery;

    // `environmentPassword` is the value of RVC_MQTT_PASSWORD, or null.
    // Throws UsageError for a command line rvc-mqtt cannot run with,
    // including a password file that cannot be read.
    static MqttOptions parse(const std::vector<std::string>& arguments,
                             const char* environmentPassword);
    static const std::string& usage();

    // The ids of the robots: the --id itself for one robot, else NAME-1 to NAME-N.
    std::vector<std::string> robotIds() const;
    std::string broker() const { return host + ":" + std::to_string(port); }
};
