#pragma once

#include "MqttEvents.h"
#include "MqttPublisher.h"
#include "RobotTopics.h"
#include "TerminationSignals.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

// Removes what a fleet left retained on the broker: an empty retained
// message on every topic of every robot (DiscoveryConfig::retainedTopics)
// and on the program's own topics (its availability), each one acknowledged
// by the broker. Runs on the calling thread; every wait is bounded.
class RetainedMessageEraser {
public:
    static constexpr auto connectWait = std::chrono::seconds(10);
    static constexpr auto acknowledgementWait = std::chrono::seconds(5);

    // `broker` is HOST:PORT, for messages.
    RetainedMessageEraser(std::string broker, MqttPublisher& connection, MqttEvents& events,
                          std::ostream& out, std::ostream& err);

    // Waits for the connection, erases, disconnects. Returns the exit
    // status: 0 when the broker acknowledged it all, 1 when it could not be
    // reached or did not acknowledge, 128 + N after signal N.
    int run(const std::vector<RobotTopics>& robots, const std::vector<std::string>& programTopics,
            TerminationSignals& signals);

private:
    int awaitConnection(TerminationSignals& signals);
    bool erase(const std::vector<std::string>& topics);
    int finish(int status);

    std::string broker;
    MqttPublisher& connection;
    MqttEvents& events;
    std::ostream& out;
    std::ostream& err;
};
