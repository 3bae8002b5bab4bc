#include "RetainedMessageEraser.h"

#include "DiscoveryConfig.h"
#include "PollTimeout.h"
#include "ProgramErrors.h"
#include "RetryingPoll.h"

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include <poll.h>

namespace {

constexpr auto disconnectWait = std::chrono::seconds(2);
constexpr std::size_t robotsPerAcknowledgement = 100;

} // namespace

RetainedMessageEraser::RetainedMessageEraser(std::string broker, MqttPublisher& connection,
                                             MqttEvents& events, std::ostream& out,
                                             std::ostream& err)
    : broker(std::move(broker)), connection(connection), events(events), out(out), err(err) {}

int RetainedMessageEraser::run(const std::vector<RobotTopics>& robots,
                               const std::vector<std::string>& programTopics,
                               TerminationSignals& signals) {
    if (const int status = awaitConnection(signals); status != 0) {
        return finish(status);
    }
    // A batch of robots at a time: one acknowledgement to wait for, not one
    // a robot (a broker without TCP_NODELAY, mosquitto's default, answers
    // each lone message some 40 ms late).
    std::vector<std::string> batch;
    for (std::size_t i = 0; i < robots.size(); ++i) {
        const std::vector<std::string> topics = DiscoveryConfig::retainedTopics(robots[i]);
        batch.insert(batch.end(), topics.begin(), topics.end());
        if ((i + 1) % robotsPerAcknowledgement != 0 && i + 1 != robots.size()) {
            continue;
        }
        if (const int signal = signals.received()) {
            err << "rvc-mqtt: interrupted by " << signalName(signal)
                << " before every retained message was removed\n";
            return finish(TerminationSignals::exitStatus(signal));
        }
        if (!erase(batch)) {
            return finish(1);
        }
        batch.clear();
    }
    if (!programTopics.empty() && !erase(programTopics)) {
        return finish(1);
    }
    out << "rvc-mqtt: removed the retained messages of " << robots.size()
        << (robots.size() == 1 ? " robot" : " robots") << " from the broker at " << broker
        << std::endl;
    return finish(0);
}

int RetainedMessageEraser::awaitConnection(TerminationSignals& signals) {
    const auto deadline = std::chrono::steady_clock::now() + connectWait;
    std::string reason = "no answer";
    while (std::chrono::steady_clock::now() < deadline) {
        std::array<pollfd, 2> watched = {
            {{signals.descriptor(), POLLIN, 0}, {events.descriptor(), POLLIN, 0}}};
        if (retryingPoll(watched.data(), watched.size(), millisecondsUntil(deadline)) < 0) {
            throw std::system_error(errno, std::generic_category(), "poll() failed");
        }
        if (const int signal = signals.received()) {
            err << "rvc-mqtt: interrupted by " << signalName(signal)
                << " before the broker was reached\n";
            return TerminationSignals::exitStatus(signal);
        }
        for (const MqttEvents::Event& event : events.take()) {
            using Kind = MqttEvents::Event::Kind;
            if (event.kind == Kind::connected) {
                return 0;
            }
            if (event.kind == Kind::refused) {
                err << "rvc-mqtt: the broker at " << broker
                    << " refused the connection: " << event.text << '\n';
                return 1;
            }
            if (event.kind == Kind::failed) {
                err << "rvc-mqtt: the connection to the broker at " << broker
                    << " failed: " << event.text << '\n';
                return 1;
            }
            if (event.kind == Kind::unreachable) {
                reason = event.text;
            }
        }
    }
    err << "rvc-mqtt: cannot reach the broker at " << broker << " within " << connectWait.count()
        << " s: " << reason << '\n';
    return 1;
}

// The broker acknowledges QoS 1 messages in the order it received them, so
// the acknowledgement of the last one vouches for those before it.
bool RetainedMessageEraser::erase(const std::vector<std::string>& topics) {
    bool queued = true;
    for (std::size_t i = 0; i + 1 < topics.size(); ++i) {
        queued = connection.publish(topics[i], "", 1, true) && queued;
    }
    if (!queued || !connection.publishAcknowledged(topics.back(), "", true, acknowledgementWait)) {
        err << "rvc-mqtt: the broker at " << broker << " did not acknowledge the removal of '"
            << topics.back() << "' within " << acknowledgementWait.count() << " s\n";
        return false;
    }
    return true;
}

int RetainedMessageEraser::finish(int status) {
    connection.disconnect(disconnectWait);
    return status;
}
