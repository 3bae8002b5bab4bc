#include "FleetBridge.h"

#include "DiscoveryConfig.h"
#include "PollTimeout.h"
#include "RoomSvgRenderer.h"

#include <array>
#include <cerrno>
#include <system_error>

#include <poll.h>

namespace {

constexpr auto offlineWait = std::chrono::seconds(2);
constexpr auto disconnectWait = std::chrono::seconds(2);
constexpr int configQos = 1;
constexpr int stateQos = 0;

bool samePicture(const RoomPicture& a, const RoomPicture& b) {
    return a.rows == b.rows && a.robotX == b.robotX && a.robotY == b.robotY &&
           a.heading == b.heading && a.sweeping == b.sweeping;
}

} // namespace

FleetBridge::FleetBridge(Settings settings, std::vector<std::unique_ptr<RobotAgent>> agents,
                         MqttConnection& connection, MqttEvents& events, std::ostream& out,
                         std::ostream& err)
    : settings(std::move(settings)), connection(connection), events(events), out(out), err(err) {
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
        announce();
        return true;
    case Kind::disconnected:
        connected = false;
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
    case Kind::message:
        handleMessage(event.topic, event.text);
        return true;
    }
    return true;
}

void FleetBridge::handleMessage(const std::string& topic, const std::string& payload) {
    if (topic == RobotTopics::homeAssistantStatus(settings.discoveryPrefix)) {
        // Home Assistant's birth message: it has forgotten every entity.
        if (payload == "online") {
            announce();
        }
        return;
    }
    const auto route = routes.find(topic);
    if (route == routes.end()) {
        return;
    }
    const RobotCommandReader::Result read = RobotCommandReader::read(route->second.topic, payload);
    if (!read.command) {
        err << "rvc-mqtt: " << topic << ": ignored " << read.problem << '\n';
        return;
    }
    Robot& robot = robots[route->second.robot];
    robot.agent->apply(*read.command);
    publishState(robot, robot.agent->statusAsLastAnswered(), std::chrono::steady_clock::now());
}

void FleetBridge::announce() {
    for (const Robot& robot : robots) {
        for (const auto& [topic, payload] : DiscoveryConfig::messages(
                 robot.topics, settings.softwareVersion, settings.discovery)) {
            connection.publish(topic, payload, configQos, true);
        }
    }
    connection.publish(settings.availabilityTopic, "online", configQos, true);
    const auto now = std::chrono::steady_clock::now();
    for (Robot& robot : robots) {
        publishState(robot, robot.agent->status(), now);
        publishMap(robot, robot.agent->picture(), now);
    }
}

void FleetBridge::sample(std::chrono::steady_clock::time_point now) {
    for (Robot& robot : robots) {
        const RobotStatus status = robot.agent->status();
        const bool heartbeat = status.activity == RobotStatus::Activity::cleaning &&
                               now - robot.publishedAt >= stateHeartbeat;
        if (!robot.published || *robot.published != status || heartbeat) {
            publishState(robot, status, now);
        }
        if (status.activity != RobotStatus::Activity::cleaning ||
            now - robot.mapPublishedAt >= settings.mapPeriod) {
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
        connection.publish(robot.topics.state, DiscoveryConfig::stateJson(status), stateQos, true);
    }
}

void FleetBridge::publishMap(Robot& robot, RoomPicture picture,
                             std::chrono::steady_clock::time_point now) {
    if (connected) {
        connection.publish(robot.topics.map, RoomSvgRenderer::render(picture), stateQos, true);
    }
    robot.mapPublished = std::move(picture);
    robot.mapPublishedAt = now;
}

void FleetBridge::shutDown() {
    for (Robot& robot : robots) {
        robot.agent->powerOff();
    }
    if (connected) {
        const auto now = std::chrono::steady_clock::now();
        for (Robot& robot : robots) {
            publishState(robot, robot.agent->status(), now);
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
