// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// What the bridge and the eraser ask of their connection to the broker:
// the seam between their rules and libmosquitto. What the connection tells
// back goes to an MqttListener. The operations may be called from any
// thread; publishAcknowledged() and disconnect() block up to their timeout.
class MqttPublisher {
public:
    virtual ~MqttPublisher() = default;

    // Queues the message; false when it cannot go now (not connected, or
    // refused, which the listener hears of).
    virtual bool publish(const std::string& topic, const std::string& payload, int qos,
                         bool retain) = 0;
    // Publishes a retained payload of a topic keeping at most one message of
    // it unsent: while one is, the payload is turned away (false), and the
    // listener hears ready() once that one has gone. False also when not
    // connected.
    virtual bool publishLatest(const std::string& topic, const std::string& payload, int qos) = 0;
    // Messages queued and not yet written (QoS 0) or acknowledged (QoS 1).
    virtual std::size_t backlog() const = 0;
    // The listener hears drained() once, when the backlog is at most
    // `level` (at once if it already is).
    virtual void notifyWhenBelow(std::size_t level) = 0;
    // Publishes with QoS 1 and waits up to `timeout` for the acknowledgement.
    virtual bool publishAcknowledged(const std::string& topic, const std::string& payload,
                                     bool retain, std::chrono::milliseconds timeout) = 0;
    // Leaves the broker (which then drops the last will and the session),
    // waiting up to `timeout`.
    virtual void disconnect(std::chrono::milliseconds timeout) = 0;
};
