// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// What the connection tells its owner, on the connection's network thread.
// Implementations must return quickly and must not call back into the
// connection from these operations.
class MqttListener {
public:
    virtual ~MqttListener() = default;

    // Accepted by the broker, the subscriptions asked for.
    virtual void connected() = 0;
    // The connection went, after connected(); the connection tries again.
    // `reason` is empty when the broker or the network ended it, else why
    // the connection gave it up.
    virtual void disconnected(const std::string& reason) = 0;
    // An attempt failed before the broker accepted it; the connection tries again.
    virtual void unreachable(const std::string& reason) = 0;
    // The broker refused the connection (credentials, client id); no further attempt.
    virtual void refused(const std::string& reason) = 0;
    // A failure no further attempt can mend (TLS, protocol, no descriptor
    // left for the socket, a session that another client took over); no
    // further attempt.
    virtual void failed(const std::string& reason) = 0;
    // `retained`: the broker kept the message, or its sender asked it to.
    virtual void message(const std::string& topic, const std::string& payload, bool retained) = 0;
    // A subscription or a message on `topic` that the library or the broker
    // refused, in a few words; once per topic.
    virtual void problem(const std::string& topic, const std::string& text) = 0;
    // The backlog went down to the level given to notifyWhenBelow().
    virtual void drained() = 0;
    // A topic whose payload publishLatest() turned away takes one again.
    virtual void ready(const std::string& topic) = 0;
};
