#include "FleetBridge.h"

#include "PollTimeout.h"
#include "RetryingPoll.h"
#include "RoomSvgRenderer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto offlineWait = std::chrono::seconds(2);
constexpr auto disconnectWait = std::chrono::seconds(2);
constexpr int configQos = 1;

// Unique enough to tell two programs with one --id apart.
std::string makeToken() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return "pid " + std::to_string(::getpid()) + ", started " +
           std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

} // namespace

FleetBridge::FleetBridge(Settings settings, std::vector<std::unique_ptr<RobotService>> services,
                         MqttConnection& connection, MqttEvents& events, std::ostream& out,
                         std::ostream& err)
    : settings(std::move(settings)), changed(services.size()), connection(connection),
      events(events), out(out), err(err), token(makeToken()) {
    // States are looked at once a sample period besides the changes told: a
    // heartbeat due before the next look goes out at this one.
    const auto heartbeat = stateHeartbeat - samplePeriod;
    for (auto& service : services) {
        RobotTopics topics(service->id(), this->settings.discoveryPrefix,
                           this->settings.availabilityTopic);
        routes[topics.command] = {robots.size(), RobotCommandReader::Topic::vacuum};
        routes[topics.power] = {robots.size(), RobotCommandReader::Topic::power};
        outputs[topics.state] = {robots.size(), false};
        outputs[topics.map] = {robots.size(), true};
        robots.push_back({std::move(service), std::move(topics),
                          PublishRule(heartbeat, this->settings.mapPeriod)});
    }
    for (std::size_t index = 0; index < robots.size(); ++index) {
        robots[index].service->setListener([this, index] { changed.mark(index); });
    }
}

FleetBridge::~FleetBridge() {
    for (Robot& robot : robots) {
        robot.service->setListener({});
    }
}

int FleetBridge::run(TerminationSignals& signals) {
    auto nextSample = Clock::now() + samplePeriod;
    auto nextChanges = Clock::now();
    int status = 0;
    while (status == 0) {
        // The changes of many robots are taken together, a batch at most
        // every changeBatch, rather than one wake-up each.
        const bool changesDue = Clock::now() >= nextChanges;
        std::array<pollfd, 3> watched = {{{signals.descriptor(), POLLIN, 0},
                                          {events.descriptor(), POLLIN, 0},
                                          {changesDue ? changed.descriptor() : -1, POLLIN, 0}}};
        const std::chrono::milliseconds timeout =
            announcementRunnable()
                ? std::chrono::milliseconds::zero()
                : millisecondsUntil(changesDue ? nextSample : std::min(nextSample, nextChanges));
        if (retryingPoll(watched.data(), watched.size(), timeout) < 0) {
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
        if (status == 0 && (watched[2].revents & POLLIN) != 0) {
            publishChanged();
            nextChanges = Clock::now() + changeBatch;
        }
        if (status == 0 && announcementRunnable()) {
            continueAnnouncement();
        }
        if (status == 0 && Clock::now() >= nextSample) {
            sample();
            nextSample = Clock::now() + samplePeriod;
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
        announcement.draining = false;
        return true;
    case Kind::ready:
        handleReady(event.topic);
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
    // Its state goes out when the robot tells that the command is done.
    robots[route->second.robot].service->submit(*read.command);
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

void FleetBridge::handleReady(const std::string& topic) {
    const auto output = outputs.find(topic);
    if (output == outputs.end()) {
        return;
    }
    Robot& robot = robots[output->second.robot];
    if (output->second.map) {
        publishMap(robot, true);
    } else {
        publishState(robot, robot.service->status(), true);
    }
}

void FleetBridge::announce(bool everything) {
    if (announcement.underway) {
        announcement.everything = announcement.everything || everything;
        announcement.again = true;
        return;
    }
    announcement = {true, everything, false, false, 0};
}

bool FleetBridge::announcementRunnable() const {
    return announcement.underway && !announcement.draining && connected;
}

// One step: a few robots, so that the events that came meanwhile (commands,
// more announcements) are handled before the next.
void FleetBridge::continueAnnouncement() {
    if (connection.backlog() >= announcementBacklog) {
        announcement.draining = true;
        connection.notifyWhenBelow(announcementBacklog / 2);
        return;
    }
    const std::size_t end = std::min(robots.size(), announcement.next + robotsPerStep);
    for (; announcement.next < end; ++announcement.next) {
        Robot& robot = robots[announcement.next];
        for (const auto& [topic, payload] : DiscoveryConfig::messages(
                 robot.topics, settings.softwareVersion, settings.discovery)) {
            connection.publish(topic, payload, configQos, true);
        }
        if (announcement.everything) {
            publishState(robot, robot.service->status(), true);
            publishMap(robot, true);
        }
    }
    if (announcement.next < robots.size()) {
        return;
    }
    connection.publish(settings.availabilityTopic, "online", configQos, true);
    const bool again = announcement.again;
    const bool everything = announcement.everything;
    announcement = {};
    if (again) {
        announce(everything);
    }
}

void FleetBridge::publishChanged() {
    for (const std::size_t index : changed.take()) {
        Robot& robot = robots[index];
        publishState(robot, robot.service->status(), false);
    }
}

void FleetBridge::sample() {
    for (Robot& robot : robots) {
        publishState(robot, robot.service->status(), false);
        publishMap(robot, false);
    }
}

void FleetBridge::publishState(Robot& robot, const RobotStatus& status, bool always) {
    const auto now = Clock::now();
    if (!always && !robot.rule.stateDue(status, now)) {
        return;
    }
    robot.rule.statePublished(status, now);
    if (connected) {
        connection.publishLatest(robot.topics.state, DiscoveryConfig::stateJson(status));
    }
}

void FleetBridge::publishMap(Robot& robot, bool always) {
    const std::optional<RoomPicture> picture =
        settings.showOwnMap ? robot.service->ownMapPicture() : robot.service->picture();
    if (!picture) {
        return;
    }
    const auto now = Clock::now();
    const bool cleaning = robot.service->status().activity == RobotStatus::Activity::cleaning;
    if (!always && !robot.rule.mapDue(*picture, cleaning, now)) {
        return;
    }
    robot.rule.mapPublished(*picture, now);
    if (connected) {
        connection.publishLatest(robot.topics.map, RoomSvgRenderer::render(*picture));
    }
}

void FleetBridge::shutDown() {
    // Side by side: every loop comes to rest while the others do.
    for (Robot& robot : robots) {
        robot.service->submit(RobotCommand::powerOff);
    }
    // Once taken over, the topics are the other program's.
    if (connected && !takenOver) {
        for (Robot& robot : robots) {
            publishState(robot, robot.service->apply(RobotCommand::powerOff), true);
        }
        if (claimSent) {
            connection.publish(settings.ownerTopic, "", 1, true);
        }
        connection.publishAcknowledged(settings.availabilityTopic, "offline", true, offlineWait);
    }
    connection.disconnect(disconnectWait);
    connected = false;
}

bool FleetBridge::release(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    bool released = true;
    for (Robot& robot : robots) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        released = robot.service->finish(std::max(left, std::chrono::milliseconds(0))) && released;
    }
    return released;
}
