// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The bookkeeping of what a connection has handed to the MQTT library and
// not yet seen finished (QoS 0: written; QoS 1: acknowledged): the backlog,
// at most one unsent message of each topic published as "latest" and whether
// a newer payload was turned away meanwhile, a level the backlog is awaited
// to drain to, and how long the oldest QoS 1 message has waited. No socket,
// no thread, no lock: its owner serializes the calls.
class OutgoingMessages {
public:
    using Clock = std::chrono::steady_clock;

    struct Finished {
        std::vector<std::string> ready; // "latest" topics that take a payload again
        std::vector<std::pair<std::string, int>> refused; // topic, the broker's reason code
        bool drained = false; // the backlog went down to the level awaited
    };

    // False while a "latest" message of `topic` is unsent; the payload
    // turned away makes the topic ready once that one has gone.
    bool takesLatest(const std::string& topic);
    void add(int messageId, const std::string& topic, int qos, bool latest, Clock::time_point now);
    // The library is done with these messages: message id, reason code.
    Finished finish(const std::vector<std::pair<int, int>>& done);
    // True when the backlog is at most `level` already; else a later
    // finish() says drained, once, when it is.
    bool drainTo(std::size_t level);
    std::size_t backlog() const { return unsent.size(); }
    // A QoS 1 message has waited `limit` or longer.
    bool stalled(Clock::time_point now, Clock::duration limit) const;
    // A new connection: what the last one had does not carry over.
    void clear();

private:
    struct Unsent {
        std::string topic;
        int qos = 0;
        Clock::time_point queued;
    };

    std::unordered_map<int, Unsent> unsent; // by message id
    // "Latest" topics with a message unsent: true when a payload was turned
    // away since.
    std::unordered_map<std::string, bool> latest;
    std::optional<std::size_t> drainLevel;
};
