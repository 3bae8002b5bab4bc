#pragma once

#include "EventDescriptor.h"
#include "MqttListener.h"
#include "MqttPublisher.h"
#include "OutgoingMessages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <mosquitto.h>

struct MqttSettings {
    std::string host;
    int port = 1883;
    std::string clientId;
    std::string username; // empty: none
    std::optional<std::string> password;
    std::string cafile; // empty: no TLS
    std::string certfile;
    std::string keyfile;
    std::string willTopic; // retained, QoS 1
    std::string willPayload;
    std::vector<std::string> subscriptions; // QoS 1, on every connection
    // How long the broker keeps the session (the subscriptions and the QoS 1
    // messages for them) after the connection goes.
    std::chrono::seconds sessionExpiry{60};
};

// One MQTT 5 connection through libmosquitto, on a network thread of its own
// that polls the socket (so any descriptor number works) and reconnects
// after a loss, 1 s after the first failure and up to 8 s apart, from 1 s
// again after every accepted connection. A broker that does not answer the
// connection within `answerTimeout`, or leaves a QoS 1 message
// unacknowledged that long, is connected to anew (which sends the
// unacknowledged messages again). Its session outlives a loss by the
// settings' `sessionExpiry`: the broker keeps the subscriptions and
// the QoS 1 messages for them meanwhile. Subscriptions keep the retain flag
// as the sender set it. The constructor starts connecting and returns at
// once; the destructor ends the thread without a DISCONNECT, so the broker
// sends the last will. publish() and the other operations may be called from
// any thread. Throws std::runtime_error when libmosquitto refuses the
// settings.
class MqttConnection : public MqttPublisher {
public:
    MqttConnection(const MqttSettings& settings, MqttListener& listener);
    ~MqttConnection() override;
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;
    MqttConnection(MqttConnection&&) = delete;
    MqttConnection& operator=(MqttConnection&&) = delete;

    static constexpr auto answerTimeout = std::chrono::seconds(10);

    // Queues the message; false when it cannot go now (not connected, which
    // a caller that republishes on every connection may ignore; or refused,
    // which the listener hears of).
    bool publish(const std::string& topic, const std::string& payload, int qos,
                 bool retain) override;
    // Publishes a payload of a topic retained at `qos`, keeping at most one
    // message of the topic unsent (QoS 0: not written; QoS 1: not
    // acknowledged): while one is, the payload is turned away
    // (false), and the listener hears ready() once that one has gone, for
    // the caller to publish what is newest then. Memory stays bounded however
    // long the broker takes to read. False also when not connected.
    bool publishLatest(const std::string& topic, const std::string& payload, int qos) override;
    // Messages handed to the library and not yet written (QoS 0) or
    // acknowledged (QoS 1) on this connection.
    std::size_t backlog() const override;
    // The listener hears drained() once, when the backlog is at most `level`
    // (at once if it already is).
    void notifyWhenBelow(std::size_t level) override;
    // Publishes with QoS 1 and waits up to `timeout` for the broker's
    // acknowledgement.
    bool publishAcknowledged(const std::string& topic, const std::string& payload, bool retain,
                             std::chrono::milliseconds timeout) override;
    // Sends DISCONNECT, so that the broker drops the last will and the
    // session, and waits up to `timeout` for the network thread to end.
    void disconnect(std::chrono::milliseconds timeout) override;

private:
    static void onConnect(mosquitto* client, void* self, int code, int flags,
                          const mosquitto_property* properties);
    static void onDisconnect(mosquitto* client, void* self, int code,
                             const mosquitto_property* properties);
    static void onPublish(mosquitto* client, void* self, int messageId, int reason,
                          const mosquitto_property* properties);
    static void onSubscribe(mosquitto* client, void* self, int messageId, int count,
                            const int* granted, const mosquitto_property* properties);
    static void onMessage(mosquitto* client, void* self, const mosquitto_message* message,
                          const mosquitto_property* properties);
    static void onLog(mosquitto* client, void* self, int level, const char* text);

    void configure(const MqttSettings& settings);
    void subscribeAll();
    // Hands a message to the library; the caller holds `outgoingMutex`.
    bool send(const std::string& topic, const std::string& payload, int qos, bool retain,
              int* messageId, bool latest = false);
    void report(const std::string& topic, const std::string& text);
    // Settles the messages the library has finished with since the last call.
    void settle();
    void forgetOutgoing();
    void run() noexcept;
    void attempt(bool first);
    // Gives up a connection that the broker leaves unanswered: a reason, or
    // empty when it answers.
    std::string unanswered(std::chrono::steady_clock::time_point now) const;
    void giveUpIfUnanswered();
    // After a round the library took for a success: `error` is its errno.
    bool attemptFailed(short events, int error);
    bool serviceSocket(short events);
    std::chrono::seconds backOff();
    std::chrono::milliseconds pollTimeout(int socket,
                                          std::chrono::steady_clock::time_point nextAttempt) const;

    MqttListener& listener;
    std::string host;
    int port;
    std::vector<std::string> subscriptions;
    mosquitto* client = nullptr;
    EventDescriptor wakeup;
    std::atomic<bool> stopping{false};
    std::atomic<bool> disconnecting{false};
    bool wasConnected = false; // network thread only
    bool givenUp = false;      // network thread only
    bool deadAttempt = false;  // network thread only: the library's socket is of no use
    int attemptError = 0;      // network thread only: errno after the last attempt began
    int retrySeconds = 0;      // network thread only
    std::string tlsError;      // network thread only: OpenSSL's word on the last attempt
    std::string givenUpReason; // network thread only: why it closed the socket itself
    std::chrono::steady_clock::time_point attemptedAt;     // network thread only
    std::chrono::steady_clock::time_point nextAnswerCheck; // network thread only
    // Noted by the library's callbacks, settled by the network thread.
    std::mutex finishedMutex;
    std::vector<std::pair<int, int>> finished; // message id, the broker's reason code
    // What is on its way out.
    mutable std::mutex outgoingMutex;
    std::condition_variable acknowledgedChanged;
    OutgoingMessages outgoing;
    std::set<int> acknowledged; // ids awaited by publishAcknowledged()
    std::set<int> awaited;
    std::set<std::string> reported;                   // topics whose refusal was told
    std::unordered_map<int, std::string> subscribing; // message id -> topic
    std::mutex endedMutex;
    std::condition_variable endedChanged;
    bool ended = false;
    std::thread thread;
};
