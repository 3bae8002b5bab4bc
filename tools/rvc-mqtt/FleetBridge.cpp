#include "FleetBridge.h"

#include "DiscoveryConfig.h"
#include "RoomSvgRenderer.h"

#include <array>
#include <cerrno>
#include <system_error>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr auto offlineWait = std::chrono::seconds(2);
constexpr auto disconnectWait = std::chrono::seconds(2);
constexpr int configQos = 1;

bool samePicture(const RoomPicture& a, const RoomPicture& b) {
    return a.rows == b.rows && a.robotX == b.robotX && a.robotY == b.robotY &&
           a.heading == b.heading && a.sweeping == b.sweeping;
}

// Unique enough to tell two programs with one --id apart.
std::string makeToken() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return "pid " + std::to_string(::getpid()) + ", started " +
           std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

int millisecondsUntil(std::chrono::steady_clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          when - std::chrono::steady_clock::now())
                          .count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

FleetBridge::FleetBridge(Settings settings, std::vector<std::unique_ptr<RobotAgent>> agents,
                         MqttConnection& connection, MqttEvents& events, std::ostream& out,
                         std::ostream& err)
    : settings(std::move(settings)), connection(connection), events(events), out(out), err(err),
      token(makeToken()) {
    for (auto& agent : agents) {
        RobotTopics topics(agent->id(), this->settings.discoveryPrefix,
                           this->settings.availabilityTopic);
        routes[topics.command] = {robots.size(), RobotCommandReader::Topic::vacuum};
        routes[topics.power] = {robots.size(), RobotCommandReader::Topic::power};
        robots.push_back({std::move(agent), std::move(topics), std::nullopt, {}, std::nullopt, {}});
    }
}

int FleetBridge::run(TerminationSignals& signals) {
    auto nextSample = std::chrono::steady_clock::now() + samplePeriod;
    int status = 0;
    while (status == 0) {
        std::array<pollfd, 2> watched = {
            {{signals.descriptor(), POLLIN, 0}, {events.descriptor(), POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), millisecondsUntil(nextSample)) < 0 &&
            errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll() failed");
        }
        if (const int signal = signals.received()) {
            status = TerminationSignals::exitStatus(signal);
            break;
        }
        for (const MqttEvents::Event& event : events.take()) {
            if (!handle(event)) {
                status = 1;
                break;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (status == 0 && now >= nextSample) {
            sample(now);
            nextSample = std::chrono::steady_clock::now() + samplePeriod;
        }
    }
    shutDown();
    return status;
}

bool FleetBridge::handle(const MqttEvents::Event& event) {
    using Kind = MqttEvents::Event::Kind;
    switch (event.kind) {
    case Kind::connected:
        connected = true;
        reportedUnreachable = false;
        out << "rvc-mqtt: " << robots.size() << (robots.size() == 1 ? " robot" : " robots")
            << " on the broker at " << settings.broker << std::endl;
        if (!claimSent) {
            // After the subscriptions: a claim made earlier comes back first.
            claimSent = connection.publish(settings.ownerTopic, token, 1, true);
        }
        announce(true);
        return true;
    case Kind::disconnected:
        connected = false;
        announcement = {};
        err << "rvc-mqtt: lost the broker at " << settings.broker << "; connecting again\n";
        return true;
    case Kind::unreachable:
        if (!reportedUnreachable) {
            reportedUnreachable = true;
            err << "rvc-mqtt: cannot reach the broker at " << settings.broker << ": " << event.text
                << "; trying again\n";
        }
        return true;
    case Kind::refused:
        err << "rvc-mqtt: the broker at " << settings.broker
            << " refused the connection: " << event.text << '\n';
        return false;
    case Kind::failed:
        err << "rvc-mqtt: the connection to the broker at " << settings.broker
            << " failed: " << event.text << '\n';
        return false;
    case Kind::problem:
        err << "rvc-mqtt: " << event.text << '\n';
        return true;
    case Kind::drained:
        continueAnnouncement();
        return true;
    case Kind::message:
        return handleMessage(event);
    }
    return true;
}

bool FleetBridge::handleMessage(const MqttEvents::Event& message) {
    if (message.topic == settings.ownerTopic) {
        return handleClaim(message.text);
    }
    if (message.topic == RobotTopics::homeAssistantStatus(settings.discoveryPrefix)) {
        // Home Assistant's birth message: it has forgotten every entity. The
        // states and maps are retained, the configs it must be told again.
        if (message.text == "online") {
            announce(false);
        }
        return true;
    }
    const auto route = routes.find(message.topic);
    if (route == routes.end()) {
        return true;
    }
    if (message.retained) {
        err << "rvc-mqtt: " << message.topic << ": ignored a retained command\n";
        return true;
    }
    const RobotCommandReader::Result read =
        RobotCommandReader::read(route->second.topic, message.text);
    if (!read.command) {
        err << "rvc-mqtt: " << message.topic << ": ignored " << read.problem << '\n';
        return true;
    }
    Robot& robot = robots[route->second.robot];
    robot.agent->apply(*read.command);
    publishState(robot, robot.agent->statusAsLastAnswered(), std::chrono::steady_clock::now());
    return true;
}

// The broker sends the claim it keeps before the echo of this program's own;
// a claim after that echo is a later program's.
bool FleetBridge::handleClaim(const std::string& claim) {
    if (claim.empty()) {
        return true; // a claim taken back
    }
    if (claim == token) {
        claimed = true;
        return true;
    }
    if (!claimed) {
        out << "rvc-mqtt: takes over --id " << settings.name << " from an earlier rvc-mqtt ("
            << claim.substr(0, RobotCommandReader::maxPayload) << ")" << std::endl;
        return true;
    }
    takenOver = true;
    err << "rvc-mqtt: another rvc-mqtt took over --id " << settings.name << " on the broker at "
        << settings.broker << '\n';
    return false;
}

void FleetBridge::announce(bool everything) {
    if (announcement.underway) {
        announcement.everything = announcement.everything || everything;
        announcement.again = true;
        return;
    }
    announcement = {true, everything, false, 0};
    continueAnnouncement();
}

void FleetBridge::continueAnnouncement() {
    if (!announcement.underway || !connected) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    while (announcement.next < robots.size()) {
        if (connection.backlog() >= announcementBacklog) {
            connection.notifyWhenBelow(announcementBacklog / 2);
            return;
        }
        Robot& robot = robots[announcement.next++];
        for (const auto& [topic, payload] :
             DiscoveryConfig::messages(robot.topics, settings.softwareVersion)) {
            connection.publish(topic, payload, configQos, true);
        }
        if (announcement.everything) {
            publishState(robot, robot.agent->status(), now);
            publishMap(robot, robot.agent->picture(), now);
        }
    }
    connection.publish(settings.availabilityTopic, "online", configQos, true);
    const bool again = announcement.again;
    const bool everything = announcement.everything;
    announcement = {};
    if (again) {
        announce(everything);
    }
}

void FleetBridge::sample(std::chrono::steady_clock::time_point now) {
    for (Robot& robot : robots) {
        const RobotStatus status = robot.agent->status();
        // Looked at once a sample period: due when the next look would be late.
        const bool heartbeat = status.activity == RobotStatus::Activity::cleaning &&
                               now - robot.publishedAt + samplePeriod > stateHeartbeat;
        if (!robot.published || *robot.published != status || heartbeat) {
            publishState(robot, status, now);
        }
        if (now - robot.mapPublishedAt >= mapPeriod) {
            RoomPicture picture = robot.agent->picture();
            if (!robot.mapPublished || !samePicture(*robot.mapPublished, picture)) {
                publishMap(robot, std::move(picture), now);
            }
        }
    }
}

void FleetBridge::publishState(Robot& robot, const RobotStatus& status,
                               std::chrono::steady_clock::time_point now) {
    robot.published = status;
    robot.publishedAt = now;
    if (connected) {
        connection.publishLatest(robot.topics.state, DiscoveryConfig::stateJson(status));
    }
}

void FleetBridge::publishMap(Robot& robot, RoomPicture picture,
                             std::chrono::steady_clock::time_point now) {
    if (connected) {
        connection.publishLatest(robot.topics.map, RoomSvgRenderer::render(picture));
    }
    robot.mapPublished = std::move(picture);
    robot.mapPublishedAt = now;
}

void FleetBridge::shutDown() {
    for (Robot& robot : robots) {
        robot.agent->powerOff();
    }
    // Once taken over, the topics are the other program's.
    if (connected && !takenOver) {
        const auto now = std::chrono::steady_clock::now();
        for (Robot& robot : robots) {
            publishState(robot, robot.agent->status(), now);
        }
        if (claimed) {
            connection.publish(settings.ownerTopic, "", 1, true);
        }
        connection.publishAcknowledged(settings.availabilityTopic, "offline", true, offlineWait);
    }
    connection.disconnect(disconnectWait);
    connected = false;
}

bool FleetBridge::release(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool released = true;
    for (Robot& robot : robots) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        released = robot.agent->finish(std::max(left, std::chrono::milliseconds(0))) && released;
    }
    return released;
}
