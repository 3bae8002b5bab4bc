#pragma once

#include "DiscoveryConfig.h"
#include "MqttConnection.h"
#include "MqttEvents.h"
#include "RobotAgent.h"
#include "RobotCommandReader.h"
#include "RobotStatus.h"
#include "RobotTopics.h"
#include "RoomPicture.h"
#include "TerminationSignals.h"

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Drives the robots from the broker's messages and publishes what they do,
// all on the calling thread, so that each robot is called from one thread.
// On every connection it publishes the discovery configs, the availability
// and every robot's state and map; it publishes a robot's state again when it
// changes (looked at once a second) and every 5 s while it cleans, and its
// map when it changed, at most once a map period while it cleans.
class FleetBridge final {
public:
    struct Settings {
        std::string broker; // HOST:PORT, for messages
        std::string discoveryPrefix;
        std::string availabilityTopic;
        std::string softwareVersion;
        DiscoveryConfig::Form discovery = DiscoveryConfig::Form::entity;
        std::chrono::seconds mapPeriod{30}; // while cleaning; the final room at once
    };

    static constexpr auto samplePeriod = std::chrono::seconds(1);
    static constexpr auto stateHeartbeat = std::chrono::seconds(5);

    FleetBridge(Settings settings, std::vector<std::unique_ptr<RobotAgent>> agents,
                MqttConnection& connection, MqttEvents& events, std::ostream& out,
                std::ostream& err);

    // Runs until a termination signal, or until the broker refuses the
    // connection or it fails for good. Then powers the robots off, publishes
    // their states and 'offline' and disconnects. Returns the exit status:
    // 128 + the signal's number, or 1.
    int run(TerminationSignals& signals);
    // Lets the robots go; false when a cleaning loop did not wind down
    // within `timeout`.
    bool release(std::chrono::milliseconds timeout);

private:
    struct Robot {
        std::unique_ptr<RobotAgent> agent;
        RobotTopics topics;
        std::optional<RobotStatus> published;
        std::chrono::steady_clock::time_point publishedAt;
        std::optional<RoomPicture> mapPublished;
        std::chrono::steady_clock::time_point mapPublishedAt;
    };
    struct Route {
        std::size_t robot;
        RobotCommandReader::Topic topic;
    };

    // False when the program must end (refused, failed).
    bool handle(const MqttEvents::Event& event);
    void handleMessage(const std::string& topic, const std::string& payload);
    void announce();
    void sample(std::chrono::steady_clock::time_point now);
    void publishState(Robot& robot, const RobotStatus& status,
                      std::chrono::steady_clock::time_point now);
    void publishMap(Robot& robot, RoomPicture picture, std::chrono::steady_clock::time_point now);
    void shutDown();

    Settings settings;
    std::vector<Robot> robots;
    std::unordered_map<std::string, Route> routes;
    MqttConnection& connection;
    MqttEvents& events;
    std::ostream& out;
    std::ostream& err;
    bool connected = false;
    bool reportedUnreachable = false;
};
