#include "FleetBridge.h"

#include "PollTimeout.h"
#include "PrintableText.h"
#include "RetryingPoll.h"
#include "RoomCommandReader.h"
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
// The map goes at QoS 1: a broker's size limit refuses it in the
// acknowledgement, which a QoS 0 message does not get.
constexpr int mapQos = 1;
constexpr int stateQos = 0;
// Long enough for a claim of this program.
constexpr std::size_t shownClaimLength = 200;

std::vector<std::string> idsOf(RobotFleet& fleet) {
    std::vector<std::string> ids;
    for (std::size_t index = 0; index < fleet.size(); ++index) {
        ids.push_back(fleet.robot(index).id());
    }
    return ids;
}

bool knows(const std::vector<RobotStatus::Room>& rooms, int id) {
    return std::any_of(rooms.begin(), rooms.end(),
                       [id](const RobotStatus::Room& room) { return room.id == id; });
}

std::vector<RobotService*> servicesOf(RobotFleet& fleet) {
    std::vector<RobotService*> services;
    for (std::size_t index = 0; index < fleet.size(); ++index) {
        services.push_back(&fleet.robot(index));
    }
    return services;
}

} // namespace

FleetBridge::FleetBridge(Settings settings, RobotFleet& fleet, MqttPublisher& connection,
                         MqttEvents& events, std::ostream& out, std::ostream& err)
    : settings(std::move(settings)), fleet(fleet), changed(fleet.size()), connection(connection),
      events(events), out(out), err(err), announcement(announcementGap, robotsPerStep),
      junk(junkSummaryPeriod), retainedCommands(junkSummaryPeriod),
      claims(
          OwnerClaim::ofThisProgram(static_cast<int>(fleet.size()), this->settings.discoveryPrefix),
          this->settings.name, idsOf(fleet), claimEchoWait, announcementGap),
      rooms(servicesOf(fleet), [this](std::size_t robot) { changed.mark(robot); }) {
    // States are looked at once a sample period besides the changes told: a
    // heartbeat due before the next look goes out at this one.
    const auto heartbeat = stateHeartbeat - samplePeriod;
    for (std::size_t index = 0; index < fleet.size(); ++index) {
        RobotService* service = &fleet.robot(index);
        RobotTopics topics(service->id(), this->settings.discoveryPrefix,
                           this->settings.availabilityTopic);
        routes[topics.command] = {robots.size(), Commands::vacuum};
        routes[topics.power] = {robots.size(), Commands::power};
        routes[topics.cleanRooms] = {robots.size(), Commands::cleanRooms};
        routes[topics.renameRooms] = {robots.size(), Commands::renameRooms};
        outputs[topics.state] = {robots.size(), false};
        outputs[topics.map] = {robots.size(), true};
        ids.insert(topics.id);
        robots.push_back({service,
                          std::move(topics),
                          PublishRule(heartbeat, this->settings.mapPeriod),
                          {},
                          {},
                          {}});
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
            pollTimeout(changesDue ? nextSample : std::min(nextSample, nextChanges));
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
        if (connected) {
            announcement.beginWaiting(Clock::now());
        }
        if (status == 0 && announcementRunnable()) {
            continueAnnouncement();
        }
        if (status == 0 && !claimEchoedInTime()) {
            status = 1;
        }
        if (status == 0) {
            takeOver(claims.due(Clock::now()));
        }
        if (status == 0 && Clock::now() >= nextSample) {
            sample();
            summarizeJunk();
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
        // After the subscriptions: a claim the broker keeps comes back before
        // this one. On every connection, since the broker may have lost it.
        claims.connected(connection.publish(settings.ownerTopic, claims.payload(), 1, true),
                         Clock::now());
        announce(true, true);
        return true;
    case Kind::disconnected:
        connected = false;
        claims.disconnected();
        announcement.disconnected();
        err << "rvc-mqtt: lost the broker at " << settings.broker
            << (event.text.empty() ? "" : " (" + event.text + ")") << "; connecting again\n";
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
        return handleProblem(event.topic, event.text);
    case Kind::drained:
        announcement.resume();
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
    if (message.topic == settings.availabilityTopic) {
        // An older program's last will, landed on the topic this one uses
        // now; an announcement under way ends with 'online' anyway.
        if (message.text != "online" && claims.claimed() && connected && !announcement.underway()) {
            connection.publish(settings.availabilityTopic, "online", configQos, true);
        }
        return true;
    }
    if (message.topic == RobotTopics::homeAssistantStatus(settings.discoveryPrefix)) {
        // Home Assistant's birth message: it has forgotten every entity. The
        // states and maps are retained, the configs it must be told again.
        if (message.text == "online") {
            announce(false, false);
        }
        return true;
    }
    const auto route = routes.find(message.topic);
    if (route != routes.end()) {
        handleCommand(route->second, message);
    }
    return true;
}

void FleetBridge::handleCommand(const Route& route, const MqttEvents::Event& message) {
    if (message.retained) {
        if (retainedCommands.note(message.topic, Clock::now())) {
            err << "rvc-mqtt: " << message.topic << ": ignored a retained command\n";
        }
        return;
    }
    if (route.commands == Commands::cleanRooms) {
        handleRoomList(route, message);
        return;
    }
    if (route.commands == Commands::renameRooms) {
        handleRenames(route, message);
        return;
    }
    const RobotCommandReader::Result read = RobotCommandReader::read(
        route.commands == Commands::vacuum ? RobotCommandReader::Topic::vacuum
                                           : RobotCommandReader::Topic::power,
        message.text);
    if (!read.command) {
        if (junk.note(message.topic, Clock::now())) {
            err << "rvc-mqtt: " << message.topic << ": ignored " << read.problem << '\n';
        }
        return;
    }
    // Its state goes out when the robot tells that the command is done.
    accepted(route.robot);
    robots[route.robot].service->submit(*read.command);
}

void FleetBridge::handleRoomList(const Route& route, const MqttEvents::Event& message) {
    RoomCommandReader::Rooms read = RoomCommandReader::readRooms(message.text);
    if (!read.ids) {
        refuse(route.robot, message.topic, "clean_rooms: ignored " + read.problem);
        return;
    }
    // Refused here, a list of rooms the robot does not know never takes the
    // place of a good one still waiting (RoomCommandRunner).
    const std::vector<RobotStatus::Room> known = robots[route.robot].service->status().rooms;
    for (const int id : *read.ids) {
        if (!knows(known, id)) {
            refuse(route.robot, message.topic,
                   known.empty() ? "clean_rooms: the robot knows no rooms (yet)"
                                 : "clean_rooms: there is no room " + std::to_string(id));
            return;
        }
    }
    accepted(route.robot);
    rooms.clean(route.robot, std::move(*read.ids));
}

// New names are taken all or none: every room must be one the robot knows.
void FleetBridge::handleRenames(const Route& route, const MqttEvents::Event& message) {
    const RoomCommandReader::Names read = RoomCommandReader::readNames(message.text);
    if (!read.names) {
        refuse(route.robot, message.topic, "rename_rooms: ignored " + read.problem);
        return;
    }
    const std::vector<RobotStatus::Room> known = robots[route.robot].service->status().rooms;
    for (const auto& [id, name] : *read.names) {
        if (!knows(known, id)) {
            refuse(route.robot, message.topic,
                   "rename_rooms: there is no room " + std::to_string(id) + "; nothing renamed");
            return;
        }
    }
    accepted(route.robot);
    rooms.rename(route.robot, *read.names);
}

void FleetBridge::refuse(std::size_t robot, const std::string& topic, const std::string& text) {
    robots[robot].refusal = text;
    if (junk.note(topic, Clock::now())) {
        err << "rvc-mqtt: robot " << robots[robot].topics.id << ": " << text << '\n';
    }
    changed.mark(robot);
}

void FleetBridge::takeRefusals() {
    for (const RoomCommandRunner::Refusal& refusal : rooms.takeRefusals()) {
        const Robot& robot = robots[refusal.robot];
        refuse(refusal.robot, refusal.rename ? robot.topics.renameRooms : robot.topics.cleanRooms,
               refusal.text);
    }
}

// A command taken ends the notice of one refused before it.
void FleetBridge::accepted(std::size_t robot) {
    if (!robots[robot].refusal.empty()) {
        robots[robot].refusal.clear();
        changed.mark(robot);
    }
}

void FleetBridge::summarizeJunk() {
    summarize(junk, "bad");
    summarize(retainedCommands, "retained");
}

void FleetBridge::summarize(NoticeCounter& counter, const char* kind) {
    for (const auto& [topic, count] : counter.due(Clock::now())) {
        err << "rvc-mqtt: " << topic << ": ignored " << count << " more " << kind << ' '
            << (count == 1 ? "command" : "commands") << " in the last " << junkSummaryPeriod.count()
            << " s\n";
    }
}

bool FleetBridge::handleClaim(const std::string& payload) {
    const ClaimRules::Reading reading = claims.read(payload, Clock::now());
    if (reading.verdict == ClaimRules::Reading::Verdict::yield) {
        err << "rvc-mqtt: another rvc-mqtt took over --id " << settings.name << " on the broker at "
            << settings.broker << '\n';
        return false;
    }
    if (!reading.malformed.empty()) {
        err << "rvc-mqtt: " << settings.ownerTopic << ": ignored what is no claim ("
            << PrintableText::shown(reading.malformed, shownClaimLength)
            << "), and ignores any more without a line\n";
    }
    if (reading.verdict == ClaimRules::Reading::Verdict::answer) {
        // The broker holds another claim now, or none: this one again.
        connection.publish(settings.ownerTopic, claims.payload(), 1, true);
    }
    if (reading.announce) {
        // A program that came back has published its robots over these.
        announce(true, false);
    }
    takeOver(reading);
    return true;
}

// A broker that takes the claim and never passes it back lets the program
// publish but not read its topics: no command would reach it either.
bool FleetBridge::claimEchoedInTime() {
    if (!claims.echoOverdue(Clock::now())) {
        return true;
    }
    err << "rvc-mqtt: the broker at " << settings.broker << " did not pass the claim on "
        << settings.ownerTopic << " back within " << claimEchoWait.count()
        << " s: rvc-mqtt may not read its topics there\n";
    return false;
}

// Robots that nobody serves any more go from the broker, and so from Home
// Assistant: only ever under this program's prefix and ids.
void FleetBridge::takeOver(const ClaimRules::Reading& round) {
    if (!round.told.empty()) {
        out << "rvc-mqtt: takes over --id " << settings.name << " from an earlier rvc-mqtt ("
            << PrintableText::shown(round.told, shownClaimLength) << ")" << std::endl;
    }
    for (const std::string& id : round.removed) {
        for (const std::string& topic : DiscoveryConfig::shownTopics(
                 RobotTopics(id, settings.discoveryPrefix, settings.availabilityTopic))) {
            connection.publish(topic, "", configQos, true);
        }
    }
}

// Without its claim or its availability the program cannot serve its robots
// soundly; other refusals are told once for every kind of topic.
bool FleetBridge::handleProblem(const std::string& topic, const std::string& text) {
    if (topic == settings.ownerTopic || topic == settings.availabilityTopic) {
        err << "rvc-mqtt: " << text << "; rvc-mqtt cannot serve --id " << settings.name
            << " without it\n";
        return false;
    }
    if (toldRefusals.insert(kindOf(topic)).second) {
        err << "rvc-mqtt: " << text << '\n';
    }
    return true;
}

// The topic with every level that is a robot's id made '+'.
std::string FleetBridge::kindOf(const std::string& topic) const {
    std::string kind;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = topic.find('/', begin);
        const std::string level = topic.substr(begin, end - begin);
        kind += ids.count(level) != 0 ? "+" : level;
        if (end == std::string::npos) {
            return kind;
        }
        kind += '/';
        begin = end + 1;
    }
}

void FleetBridge::handleReady(const std::string& topic) {
    const auto output = outputs.find(topic);
    if (output == outputs.end()) {
        return;
    }
    Robot& robot = robots[output->second.robot];
    if (output->second.map) {
        publishMap(robot, robot.service->status(), true);
    } else {
        publishState(robot, robot.service->status(), true);
    }
}

void FleetBridge::announce(bool everything, bool now) {
    if (now) {
        // A new connection: everything, whatever was waiting.
        announcement.connected(Clock::now());
    } else {
        announcement.ask(everything, Clock::now());
    }
}

bool FleetBridge::announcementRunnable() const {
    return announcement.runnable() && connected;
}

std::chrono::milliseconds FleetBridge::pollTimeout(Clock::time_point wake) const {
    if (announcementRunnable()) {
        return std::chrono::milliseconds::zero();
    }
    if (const auto waiting = announcement.waitingUntil()) {
        wake = std::min(wake, *waiting);
    }
    if (const auto round = claims.dueAt()) {
        wake = std::min(wake, *round);
    }
    return millisecondsUntil(wake);
}

// One step: a few robots, so that the events that came meanwhile (commands,
// more announcements) are handled before the next.
void FleetBridge::continueAnnouncement() {
    if (connection.backlog() >= announcementBacklog) {
        announcement.pause();
        connection.notifyWhenBelow(announcementBacklog / 2);
        return;
    }
    const bool everything = announcement.everything();
    const AnnouncementSchedule::Step step = announcement.step(robots.size());
    for (std::size_t index = step.begin; index < step.end; ++index) {
        Robot& robot = robots[index];
        for (const auto& [topic, payload] : DiscoveryConfig::messages(
                 robot.topics, settings.softwareVersion, settings.discovery)) {
            connection.publish(topic, payload, configQos, true);
        }
        if (everything) {
            const RobotStatus status = robot.service->status();
            publishState(robot, status, true);
            publishMap(robot, status, true);
        }
    }
    if (step.last) {
        connection.publish(settings.availabilityTopic, "online", configQos, true);
    }
}

void FleetBridge::publishChanged() {
    takeRefusals();
    for (const std::size_t index : changed.take()) {
        Robot& robot = robots[index];
        publishState(robot, robot.service->status(), false);
    }
}

void FleetBridge::sample() {
    // One status a robot serves both: each look builds the room's picture.
    for (Robot& robot : robots) {
        const RobotStatus status = robot.service->status();
        publishState(robot, status, false);
        publishMap(robot, status, false);
    }
}

void FleetBridge::publishState(Robot& robot, const RobotStatus& status, bool always) {
    // The state carries it for Home Assistant's attributes; whoever reads
    // the program's own lines hears of it too, once.
    if (status.notice != robot.toldNotice) {
        robot.toldNotice = status.notice;
        if (!status.notice.empty()) {
            err << "rvc-mqtt: robot " << robot.service->id() << ": " << status.notice << '\n';
        }
    }
    const auto now = Clock::now();
    RobotStatus shown = robot.shown.shown(status, now);
    if (!robot.refusal.empty()) {
        shown.notice = robot.refusal;
    }
    if (!always && !robot.rule.stateDue(shown, now)) {
        return;
    }
    robot.rule.statePublished(shown, now);
    if (connected) {
        connection.publishLatest(robot.topics.state,
                                 DiscoveryConfig::stateJson(shown, robot.service->lastJob()),
                                 stateQos);
    }
}

void FleetBridge::publishMap(Robot& robot, const RobotStatus& status, bool always) {
    const std::optional<RoomPicture> picture = shownPicture(robot);
    if (!picture) {
        return;
    }
    const auto now = Clock::now();
    const bool cleaning = RobotStatus::drives(status.activity);
    if (!always && !robot.rule.mapDue(*picture, cleaning, now)) {
        return;
    }
    robot.rule.mapPublished(*picture, now);
    if (connected) {
        connection.publishLatest(robot.topics.map, RoomSvgRenderer::render(*picture), mapQos);
    }
}

std::optional<RoomPicture> FleetBridge::shownPicture(const Robot& robot) const {
    return settings.showOwnMap ? robot.service->ownMapPicture() : robot.service->picture();
}

// Past the newest-unsent rule: nothing is published after these, so none
// may be turned away.
void FleetBridge::publishFinal(Robot& robot) {
    const RobotStatus status = robot.service->apply(RobotCommand::powerOff);
    connection.publish(robot.topics.state,
                       DiscoveryConfig::stateJson(status, robot.service->lastJob()), stateQos,
                       true);
    if (const std::optional<RoomPicture> picture = shownPicture(robot)) {
        connection.publish(robot.topics.map, RoomSvgRenderer::render(*picture), mapQos, true);
    }
}

void FleetBridge::shutDown() {
    // Before the robots go off: a job of rooms under way would start one again.
    rooms.stop();
    // Side by side: every loop comes to rest while the others do.
    fleet.powerOffAll();
    // Once taken over, the states and maps are the other program's; the
    // robots are shown as not served all the same, whoever made it yield (a
    // program that holds the claim answers both).
    if (connected) {
        if (!claims.yielded()) {
            for (Robot& robot : robots) {
                publishFinal(robot);
            }
        }
        if (claims.sent()) {
            connection.publish(settings.ownerTopic, "", configQos, true);
        }
        connection.publishAcknowledged(settings.availabilityTopic, "offline", true, offlineWait);
    }
    connection.disconnect(disconnectWait);
    connected = false;
}
