// rvc-mqtt: robots built from the rvc_core library, each cleaning a simulated
// room, on an MQTT broker as Home Assistant's MQTT discovery expects them.

#include "FleetBridge.h"
#include "MqttConnection.h"
#include "MqttEvents.h"
#include "MqttOptions.h"
#include "NullBuffer.h"
#include "ProgramErrors.h"
#include "ProgramStart.h"
#include "RetainedMessageEraser.h"
#include "RobotFleet.h"
#include "RobotTopics.h"
#include "StandardFlags.h"
#include "StateFolder.h"
#include "StreamRedirect.h"
#include "TerminationSignals.h"
#include "rvc_core_version.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A robot owns two threads (its cleaning loop, while it cleans, and its
// simulator client's worker); the fleet's robots share a few more (the room
// server, the health watch, the command pool's workers). None of them needs
// much stack. Smaller stacks keep a fleet's address space modest; the memory
// used is what is touched either way.
constexpr std::size_t threadStackBytes = 512UL * 1024;
// Descriptors a robot holds: its room's socket on the room server, its
// simulator client's two sockets and the lock of its state folder, with one
// to spare.
constexpr rlim_t descriptorsPerRobot = 5;
constexpr rlim_t descriptorsBesideRobots = 64;

// Takes the smaller stacks only where a thread can start with them: a
// sanitizer's thread-local storage may want more.
void setThreadStackSize() {
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        return; // the platform's default stacks serve too
    }
    pthread_t probe{};
    if (::pthread_attr_setstacksize(&attributes, threadStackBytes) == 0 &&
        ::pthread_create(
            &probe, &attributes, [](void*) -> void* { return nullptr; }, nullptr) == 0) {
        ::pthread_join(probe, nullptr);
        static_cast<void>(::pthread_setattr_default_np(&attributes));
    }
    ::pthread_attr_destroy(&attributes);
}

void raiseDescriptorLimit(int robots) {
    const rlim_t needed =
        descriptorsPerRobot * static_cast<rlim_t>(robots) + descriptorsBesideRobots;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        throw std::system_error(errno, std::generic_category(), "getrlimit() failed");
    }
    if (limit.rlim_cur >= needed) {
        return;
    }
    if (limit.rlim_max < needed) {
        throw std::runtime_error(std::to_string(robots) +
                                 (robots == 1 ? " robot needs " : " robots need ") +
                                 std::to_string(needed) + " file descriptors; the limit is " +
                                 std::to_string(limit.rlim_max));
    }
    limit.rlim_cur = needed;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        throw std::system_error(errno, std::generic_category(), "setrlimit() failed");
    }
}

// Nothing the program publishes tells its client id: a client that took it
// would take the program's session, its subscriptions and its commands.
std::string unguessableClientId() {
    std::random_device random;
    std::ostringstream id;
    id << "rvc-mqtt-" << std::hex << std::setfill('0');
    for (int word = 0; word < 4; ++word) {
        id << std::setw(8) << static_cast<std::uint32_t>(random());
    }
    return id.str();
}

MqttSettings brokerSettings(const MqttOptions& options) {
    MqttSettings settings;
    settings.host = options.host;
    settings.port = options.port;
    settings.clientId = unguessableClientId();
    settings.username = options.username;
    settings.password = options.password;
    settings.cafile = options.cafile;
    settings.certfile = options.certfile;
    settings.keyfile = options.keyfile;
    settings.willTopic = RobotTopics::availabilityOf(options.id);
    settings.willPayload = "offline";
    settings.sessionExpiry = std::chrono::seconds(options.sessionSeconds);
    return settings;
}

std::vector<RobotTopics> robotTopics(const MqttOptions& options) {
    std::vector<RobotTopics> topics;
    for (const std::string& id : options.robotIds()) {
        topics.emplace_back(id, options.discoveryPrefix, RobotTopics::availabilityOf(options.id));
    }
    return topics;
}

MqttSettings connectionSettings(const MqttOptions& options) {
    MqttSettings settings = brokerSettings(options);
    settings.subscriptions.push_back(RobotTopics::homeAssistantStatus(options.discoveryPrefix));
    settings.subscriptions.push_back(FleetBridge::ownerTopicOf(options.id));
    settings.subscriptions.push_back(RobotTopics::availabilityOf(options.id));
    for (const RobotTopics& topics : robotTopics(options)) {
        const std::vector<std::string> commands = topics.commandTopics();
        settings.subscriptions.insert(settings.subscriptions.end(), commands.begin(),
                                      commands.end());
    }
    return settings;
}

FleetBridge::Settings bridgeSettings(const MqttOptions& options) {
    FleetBridge::Settings settings;
    settings.broker = options.broker();
    settings.discoveryPrefix = options.discoveryPrefix;
    settings.availabilityTopic = RobotTopics::availabilityOf(options.id);
    settings.softwareVersion = RVC_CORE_VERSION_STRING;
    settings.discovery = options.discovery;
    settings.mapPeriod = std::chrono::seconds(options.mapPeriodSeconds);
    settings.name = options.id;
    settings.ownerTopic = FleetBridge::ownerTopicOf(options.id);
    settings.showOwnMap = options.showOwnMap;
    return settings;
}

// The connection subscribes to nothing: it only publishes the empty
// messages. Its last will stays, so that a forgetting cut short still says
// 'offline'; a finished one disconnects, and the broker drops the will.
RobotFleet::Plan fleetPlan(const MqttOptions& options) {
    RobotFleet::Plan plan;
    plan.ids = options.robotIds();
    plan.mapFile = options.mapFile;
    if (options.simulator) {
        plan.simulator = RobotService::ExternalSimulator{
            options.simulator->host, static_cast<std::uint16_t>(options.simulator->port)};
    }
    plan.battery = options.battery;
    plan.drive = RobotDrive{options.strategy};
    plan.stateRoot = options.stateFolder;
    return plan;
}

int forget(const MqttOptions& options, TerminationSignals& signals) {
    MqttEvents events;
    MqttConnection connection(brokerSettings(options), events);
    RetainedMessageEraser eraser(options.broker(), connection, events, std::cout, std::cerr);
    return eraser.run(
        robotTopics(options),
        {RobotTopics::availabilityOf(options.id), FleetBridge::ownerTopicOf(options.id)}, signals);
}

int run(const MqttOptions& options, TerminationSignals& signals) {
    raiseDescriptorLimit(options.robots);
    std::ostream out(std::cout.rdbuf());
    // The devices' report lines: with many robots in one process the lines
    // of std::cout could not be told apart, and the state topics say it all.
    NullBuffer silence;
    int status = 0;
    {
        // Before the first robot and after the last loop has let go: the
        // buffer of a stream must not change under a writer.
        const StreamRedirect redirect(std::cout, &silence);
        RobotFleet fleet(fleetPlan(options), signals);
        MqttEvents events;
        MqttConnection connection(connectionSettings(options), events);
        FleetBridge bridge(bridgeSettings(options), fleet, connection, events, out, std::cerr);
        status = bridge.run(signals);
        if (!fleet.finish()) {
            // A loop may still write to std::cout and use its robot's network.
            exitWhileLoopRuns("rvc-mqtt", 1, "a cleaning loop did not wind down in time");
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (!prepareStandardDescriptors()) {
        return 1;
    }
    return exitStatusOf("rvc-mqtt", [&] {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any other thread starts
        const char* password = std::getenv(MqttOptions::passwordVariable);
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        if (StandardFlags::answer("rvc-mqtt", arguments, MqttOptions::usage(), std::cout)) {
            return 0;
        }
        MqttOptions options = MqttOptions::parse(arguments, password);
        options.stateFolder = StateFolder::rootOr(options.stateFolder);
        // Before any thread, so that every thread inherits the blocked signals.
        TerminationSignals signals;
        if (options.forget) {
            return forget(options, signals);
        }
        setThreadStackSize();
        return run(options, signals);
    });
}
