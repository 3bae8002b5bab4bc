#pragma once

#include "AnnouncementSchedule.h"
#include "ChangedRobots.h"
#include "ClaimRules.h"
#include "DiscoveryConfig.h"
#include "MqttEvents.h"
#include "MqttPublisher.h"
#include "NoticeCounter.h"
#include "PublishRule.h"
#include "RobotCommandReader.h"
#include "RobotFleet.h"
#include "RobotService.h"
#include "RobotStatus.h"
#include "RobotTopics.h"
#include "RoomCommandRunner.h"
#include "ShownStatus.h"
#include "TerminationSignals.h"

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Puts a fleet's robots on the broker: their commands from it, their states
// and maps to it, on the calling thread; the robots carry out the commands
// on their own threads, so no command waits for another robot's exchanges.
// On every connection it publishes the discovery configs, the availability
// and every robot's state and map, a few robots at a time and never more than
// a few hundred messages ahead of the broker, so that commands are served in
// between; on Home Assistant's birth message the configs again, no sooner
// than announcementGap after the last announcement began, and however many
// birth messages come, one announcement under way and one waiting at most.
// A robot's state goes out when its service tells of a change
// and the state shown (ShownStatus) differs, and at least every 5 s while it cleans; its map as
// the publish rule allows, looked at once a second. Of each, only the newest
// waits for a slow broker: what the connection turns away while one is
// unsent is published anew, as it is then, once that one has gone. The room
// commands (a list of rooms to clean, new names) are carried out by a
// RoomCommandRunner; one malformed or refused is the robot's notice in its
// state until its next command, and told in a line as a bad command is. A
// command that arrives retained is ignored: it would act again on every
// subscription. A bad or a retained command is told in a line, and more of
// that kind on the same topic are summed up in a line at most every
// junkSummaryPeriod. A refusal by the
// broker is told once for every kind of topic (a robot's state, a kind of
// config); one of the claim or the availability ends the program, and so
// does a broker that does not pass the claim back within claimEchoWait.
//
// One program serves an --id at a time: on every connection it claims the id
// with a retained OwnerClaim on the owner topic, as ClaimRules decide; the
// program that yields powers its robots off and shows them as not served
// ('offline', its claim taken back); the one that holds the claim answers
// both, takes away the robots of the claims it won over that it does not
// serve, and publishes 'online' again when an 'offline' (a last will of an
// older program) lands on its availability.
class FleetBridge {
public:
    struct Settings {
        std::string broker; // HOST:PORT, for messages
        std::string discoveryPrefix;
        std::string availabilityTopic;
        std::string softwareVersion;
        DiscoveryConfig::Form discovery = DiscoveryConfig::Form::entity;
        std::chrono::seconds mapPeriod{30}; // while cleaning; the final room at once
        std::string name;                   // the program's --id, for messages
        std::string ownerTopic;             // subscribed to by the connection
        bool showOwnMap = false;            // the map image: each robot's own map, not its room
    };

    static std::string ownerTopicOf(const std::string& name) { return "rvc/" + name + "/owner"; }

    static constexpr auto samplePeriod = std::chrono::seconds(1);
    static constexpr auto stateHeartbeat = std::chrono::seconds(5);
    static constexpr auto changeBatch = std::chrono::milliseconds(50);
    static constexpr auto announcementGap = std::chrono::seconds(5);
    static constexpr auto junkSummaryPeriod = std::chrono::seconds(10);
    static constexpr auto claimEchoWait = std::chrono::seconds(10);
    // Messages waiting to go out beyond which an announcement pauses.
    static constexpr std::size_t announcementBacklog = 256;
    // Robots announced between two looks at the events.
    static constexpr std::size_t robotsPerStep = 16;

    // Serves the robots of `fleet`, which must outlive the bridge and is
    // left to end them. Throws std::system_error when no descriptor can be had.
    FleetBridge(Settings settings, RobotFleet& fleet, MqttPublisher& connection, MqttEvents& events,
                std::ostream& out, std::ostream& err);
    ~FleetBridge();
    FleetBridge(const FleetBridge&) = delete;
    FleetBridge& operator=(const FleetBridge&) = delete;
    FleetBridge(FleetBridge&&) = delete;
    FleetBridge& operator=(FleetBridge&&) = delete;

    // Runs until a termination signal, until the broker refuses the
    // connection, the claim or the availability, or the connection fails
    // for good, or until another program takes the --id over. Then powers
    // the robots off, publishes their final states and maps and 'offline'
    // (unless taken over) and disconnects. Returns the exit status: 128 +
    // the signal's number, or 1.
    int run(TerminationSignals& signals);

private:
    struct Robot {
        RobotService* service;
        RobotTopics topics;
        PublishRule rule;
        std::string toldNotice; // the robot's notice last told on stderr
        ShownStatus shown;
        // Why the last room command was refused, shown as the state's notice
        // until the robot's next command.
        std::string refusal;
    };
    enum class Commands { vacuum, power, cleanRooms, renameRooms };
    struct Route {
        std::size_t robot;
        Commands commands;
    };
    // Where a state or a map that the connection turned away belongs.
    struct Output {
        std::size_t robot;
        bool map;
    };
    // False when the program must end (refused, failed, taken over).
    bool handle(const MqttEvents::Event& event);
    bool handleMessage(const MqttEvents::Event& message);
    bool handleClaim(const std::string& payload);
    bool claimEchoedInTime();
    void takeOver(const ClaimRules::Reading& round);
    bool handleProblem(const std::string& topic, const std::string& text);
    std::string kindOf(const std::string& topic) const;
    void handleCommand(const Route& route, const MqttEvents::Event& message);
    void handleRoomList(const Route& route, const MqttEvents::Event& message);
    void handleRenames(const Route& route, const MqttEvents::Event& message);
    // The state's notice and one line, as bad commands on `topic` are told.
    void refuse(std::size_t robot, const std::string& topic, const std::string& text);
    void takeRefusals();
    void accepted(std::size_t robot);
    void summarizeJunk();
    void summarize(NoticeCounter& counter, const char* kind);
    void handleReady(const std::string& topic);
    // `now`: on a connection, at once; else paced.
    void announce(bool everything, bool now);
    bool announcementRunnable() const;
    std::chrono::milliseconds pollTimeout(std::chrono::steady_clock::time_point wake) const;
    void continueAnnouncement();
    void publishChanged();
    void sample();
    void publishState(Robot& robot, const RobotStatus& status, bool always);
    void publishMap(Robot& robot, const RobotStatus& status, bool always);
    // The room, or the robot's own map where the program shows that.
    std::optional<RoomPicture> shownPicture(const Robot& robot) const;
    void publishFinal(Robot& robot);
    void shutDown();

    Settings settings;
    std::vector<Robot> robots;
    std::unordered_map<std::string, Route> routes;
    std::unordered_map<std::string, Output> outputs;
    std::unordered_set<std::string> ids; // of the robots, to tell kinds of topics
    RobotFleet& fleet;
    ChangedRobots changed;
    MqttPublisher& connection;
    MqttEvents& events;
    std::ostream& out;
    std::ostream& err;
    bool connected = false;
    bool reportedUnreachable = false;
    AnnouncementSchedule announcement;
    NoticeCounter junk;                           // bad commands, by topic
    NoticeCounter retainedCommands;               // by topic
    std::unordered_set<std::string> toldRefusals; // kinds of topics
    ClaimRules claims;                            // on this program's --id
    RoomCommandRunner rooms;                      // after `changed`, which it marks
};
