#pragma once

#include "MqttConnection.h"
#include "MqttEvents.h"
#include "RobotAgent.h"
#include "RobotCommand.h"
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
// and every robot's state and map, a few hundred messages at a time so that
// commands are served in between; on Home Assistant's birth message the
// configs again. It publishes a robot's state again when it changes (looked
// at once a second) and at least every 5 s while it cleans, and its map when
// it changed, at most every 5 s; of each, only the newest waits for a slow
// broker. A command that arrives retained is ignored: it would act again on
// every subscription.
//
// One program serves an --id at a time: on its first connection it claims
// the id with a retained token on the owner topic, and it ends when another
// program claims it later.
class FleetBridge final {
public:
    struct Settings {
        std::string broker; // HOST:PORT, for messages
        std::string discoveryPrefix;
        std::string availabilityTopic;
        std::string softwareVersion;
        std::string name;       // the program's --id, for messages
        std::string ownerTopic; // subscribed to by the connection
    };

    static std::string ownerTopicOf(const std::string& name) { return "rvc/" + name + "/owner"; }

    static constexpr auto samplePeriod = std::chrono::seconds(1);
    static constexpr auto stateHeartbeat = std::chrono::seconds(5);
    // Messages waiting to go out beyond which an announcement pauses.
    static constexpr std::size_t announcementBacklog = 256;
    static constexpr auto mapPeriod = std::chrono::seconds(5);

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

    struct Announcement {
        bool underway = false;
        bool everything = false; // configs, availability, states and maps; else configs
        bool again = false;      // asked for again while under way
        std::size_t next = 0;    // the next robot's index
    };

    // False when the program must end (refused, failed, taken over).
    bool handle(const MqttEvents::Event& event);
    bool handleMessage(const MqttEvents::Event& message);
    bool handleClaim(const std::string& token);
    void announce(bool everything);
    void continueAnnouncement();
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
    Announcement announcement;
    std::string token; // this program's claim on its --id
    bool claimSent = false;
    bool claimed = false;   // the broker has echoed the claim
    bool takenOver = false; // another program claimed the --id since
};
