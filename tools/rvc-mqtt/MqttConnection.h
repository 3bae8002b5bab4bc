#pragma once

#include "FileDescriptor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

// What the connection tells its owner, on the connection's network thread.
// Implementations must return quickly and must not call back into the
// connection from these operations.
class MqttListener {
public:
    virtual ~MqttListener() = default;

    // Accepted by the broker, the subscriptions asked for.
    virtual void connected() = 0;
    // The connection went, after connected(); the connection tries again.
    virtual void disconnected() = 0;
    // An attempt failed before the broker accepted it; the connection tries again.
    virtual void unreachable(const std::string& reason) = 0;
    // The broker refused the connection (credentials, client id); no further attempt.
    virtual void refused(const std::string& reason) = 0;
    // A failure no further attempt can mend (TLS, protocol); no further attempt.
    virtual void failed(const std::string& reason) = 0;
    virtual void message(const std::string& topic, const std::string& payload) = 0;
};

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
};

// One MQTT connection through libmosquitto, on a network thread of its own
// that polls the socket (so any descriptor number works) and reconnects
// after a loss, 1 s after the first failure and up to 8 s apart. The
// constructor starts connecting and returns at once; the destructor ends the
// thread without a DISCONNECT, so the broker sends the last will. publish()
// and the other operations may be called from any thread. Throws
// std::runtime_error when libmosquitto refuses the settings.
class MqttConnection final {
public:
    MqttConnection(const MqttSettings& settings, MqttListener& listener);
    ~MqttConnection();
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;
    MqttConnection(MqttConnection&&) = delete;
    MqttConnection& operator=(MqttConnection&&) = delete;

    // Queues the message; false when it cannot go now (not connected), which
    // a caller that republishes on every connection may ignore.
    bool publish(const std::string& topic, const std::string& payload, int qos, bool retain);
    // Publishes with QoS 1 and waits up to `timeout` for the broker's
    // acknowledgement.
    bool publishAcknowledged(const std::string& topic, const std::string& payload, bool retain,
                             std::chrono::milliseconds timeout);
    // Sends DISCONNECT, so that the broker drops the last will, and waits up
    // to `timeout` for the network thread to end.
    void disconnect(std::chrono::milliseconds timeout);

private:
    static void onConnect(mosquitto* client, void* self, int code);
    static void onDisconnect(mosquitto* client, void* self, int code);
    static void onPublish(mosquitto* client, void* self, int messageId);
    static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);

    void configure(const MqttSettings& settings);
    void run() noexcept;
    void attempt(bool first);
    bool serviceSocket(short events);
    std::chrono::seconds backOff();
    int pollTimeout(int socket, std::chrono::steady_clock::time_point nextAttempt) const;
    void wake();
    void drainWakeups();

    MqttListener& listener;
    std::string host;
    int port;
    std::vector<std::string> subscriptions;
    mosquitto* client = nullptr;
    FileDescriptor wakeup;
    std::atomic<bool> stopping{false};
    std::atomic<bool> disconnecting{false};
    bool wasConnected = false; // network thread only
    bool givenUp = false;      // network thread only
    int retrySeconds = 0;      // network thread only
    std::mutex acknowledgedMutex;
    std::condition_variable acknowledgedChanged;
    bool tracking = false; // acknowledgements are noted only while one is awaited
    std::set<int> acknowledged;
    std::mutex endedMutex;
    std::condition_variable endedChanged;
    bool ended = false;
    std::thread thread;
};
