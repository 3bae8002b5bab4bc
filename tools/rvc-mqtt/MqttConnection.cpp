#include "MqttConnection.h"

#include "EventDescriptor.h"
#include "MosquittoLibrary.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr int keepAliveSeconds = 30;
constexpr int maxRetrySeconds = 8;
constexpr int servicePeriodMs = 1000; // keep-alive checks while connected

std::string reasonOf(int code, int error) {
    return code == MOSQ_ERR_ERRNO ? std::generic_category().message(error)
                                  : std::string(mosquitto_strerror(code));
}

// Failures that the same settings will meet again on the next attempt.
bool isLasting(int code) {
    switch (code) {
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_NOT_SUPPORTED:
    case MOSQ_ERR_AUTH:
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_NOMEM:
        return true;
    default:
        return false;
    }
}

void check(int code, const char* what) {
    if (code != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error(std::string(what) + ": " + mosquitto_strerror(code));
    }
}

const char* orNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

MqttConnection::MqttConnection(const MqttSettings& settings, MqttListener& listener)
    : listener(listener), host(settings.host), port(settings.port),
      subscriptions(settings.subscriptions), wakeup(openEventDescriptor()) {
    initMosquittoLibrary();
    client = mosquitto_new(settings.clientId.c_str(), true, this);
    if (client == nullptr) {
        throw std::runtime_error("cannot create an MQTT client: " +
                                 std::generic_category().message(errno));
    }
    try {
        configure(settings);
        thread = std::thread(&MqttConnection::run, this);
    } catch (...) {
        mosquitto_destroy(client);
        throw;
    }
}

void MqttConnection::configure(const MqttSettings& settings) {
    check(mosquitto_threaded_set(client, true), "cannot share the MQTT client between threads");
    // Small messages go out at once rather than after the peer's delayed
    // acknowledgement.
    check(mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1), "cannot set TCP_NODELAY");
    check(mosquitto_will_set(client, settings.willTopic.c_str(),
                             static_cast<int>(settings.willPayload.size()),
                             settings.willPayload.data(), 1, true),
          "cannot set the last will");
    if (!settings.username.empty()) {
        check(mosquitto_username_pw_set(client, settings.username.c_str(),
                                        settings.password ? settings.password->c_str() : nullptr),
              "cannot set the credentials");
    }
    if (!settings.cafile.empty() &&
        mosquitto_tls_set(client, settings.cafile.c_str(), nullptr, orNull(settings.certfile),
                          orNull(settings.keyfile), nullptr) != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error("cannot use the TLS files '" + settings.cafile + "'" +
                                 (settings.certfile.empty() ? std::string()
                                                            : ", '" + settings.certfile + "', '" +
                                                                  settings.keyfile + "'"));
    }
    mosquitto_connect_callback_set(client, &MqttConnection::onConnect);
    mosquitto_disconnect_callback_set(client, &MqttConnection::onDisconnect);
    mosquitto_publish_callback_set(client, &MqttConnection::onPublish);
    mosquitto_message_callback_set(client, &MqttConnection::onMessage);
}

MqttConnection::~MqttConnection() {
    stopping = true;
    wake();
    thread.join();
    mosquitto_destroy(client);
}

bool MqttConnection::publish(const std::string& topic, const std::string& payload, int qos,
                             bool retain) {
    const int code =
        mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), qos, retain);
    wake();
    return code == MOSQ_ERR_SUCCESS;
}

bool MqttConnection::publishAcknowledged(const std::string& topic, const std::string& payload,
                                         bool retain, std::chrono::milliseconds timeout) {
    {
        const std::lock_guard<std::mutex> lock(acknowledgedMutex);
        tracking = true;
        acknowledged.clear();
    }
    int messageId = 0;
    const int code = mosquitto_publish(client, &messageId, topic.c_str(),
                                       static_cast<int>(payload.size()), payload.data(), 1, retain);
    wake();
    std::unique_lock<std::mutex> lock(acknowledgedMutex);
    const bool done = code == MOSQ_ERR_SUCCESS && acknowledgedChanged.wait_for(lock, timeout, [&] {
        return acknowledged.count(messageId) != 0;
    });
    tracking = false;
    acknowledged.clear();
    return done;
}

void MqttConnection::disconnect(std::chrono::milliseconds timeout) {
    disconnecting = true;
    mosquitto_disconnect(client); // not connected: nothing to send, the thread just ends
    wake();
    std::unique_lock<std::mutex> lock(endedMutex);
    endedChanged.wait_for(lock, timeout, [this] { return ended; });
}

void MqttConnection::onConnect(mosquitto* /*client*/, void* self, int code) {
    auto& connection = *static_cast<MqttConnection*>(self);
    if (code != 0) {
        connection.givenUp = true;
        connection.listener.refused(mosquitto_connack_string(code));
        return;
    }
    connection.wasConnected = true;
    connection.retrySeconds = 0;
    for (const std::string& topic : connection.subscriptions) {
        mosquitto_subscribe(connection.client, nullptr, topic.c_str(), 1);
    }
    connection.listener.connected();
}

void MqttConnection::onDisconnect(mosquitto* /*client*/, void* self, int /*code*/) {
    auto& connection = *static_cast<MqttConnection*>(self);
    if (connection.wasConnected) {
        connection.wasConnected = false;
        if (!connection.disconnecting) {
            connection.listener.disconnected();
        }
    }
}

void MqttConnection::onPublish(mosquitto* /*client*/, void* self, int messageId) {
    auto& connection = *static_cast<MqttConnection*>(self);
    {
        const std::lock_guard<std::mutex> lock(connection.acknowledgedMutex);
        if (!connection.tracking) {
            return;
        }
        connection.acknowledged.insert(messageId);
    }
    connection.acknowledgedChanged.notify_all();
}

void MqttConnection::onMessage(mosquitto* /*client*/, void* self,
                               const mosquitto_message* message) {
    auto& connection = *static_cast<MqttConnection*>(self);
    const std::string payload(static_cast<const char*>(message->payload),
                              static_cast<std::size_t>(std::max(message->payloadlen, 0)));
    connection.listener.message(message->topic, payload);
}

void MqttConnection::run() noexcept {
    try {
        auto nextAttempt = std::chrono::steady_clock::now();
        bool first = true;
        while (!stopping) {
            const auto now = std::chrono::steady_clock::now();
            if (mosquitto_socket(client) < 0) {
                if (disconnecting) {
                    break;
                }
                if (!givenUp && now >= nextAttempt) {
                    attempt(first);
                    first = false;
                    if (mosquitto_socket(client) < 0) {
                        nextAttempt = now + backOff();
                    }
                }
            }
            const int socket = mosquitto_socket(client);
            std::array<pollfd, 2> watched = {{{wakeup.get(), POLLIN, 0}, {socket, POLLIN, 0}}};
            if (socket >= 0 && mosquitto_want_write(client)) {
                watched[1].events |= POLLOUT;
            }
            if (::poll(watched.data(), socket >= 0 ? 2 : 1, pollTimeout(socket, nextAttempt)) < 0 &&
                errno != EINTR) {
                listener.failed("poll() failed: " + std::generic_category().message(errno));
                break;
            }
            drainWakeups();
            if (socket >= 0 && !serviceSocket(watched[1].revents)) {
                nextAttempt = std::chrono::steady_clock::now() + backOff();
            }
        }
    } catch (...) {
        // Only the listener's string copies can throw (out of memory); the
        // connection stops working, and its owner ends it.
    }
    {
        const std::lock_guard<std::mutex> lock(endedMutex);
        ended = true;
    }
    endedChanged.notify_all();
}

std::chrono::seconds MqttConnection::backOff() {
    retrySeconds = retrySeconds == 0 ? 1 : std::min(retrySeconds * 2, maxRetrySeconds);
    return std::chrono::seconds(retrySeconds);
}

int MqttConnection::pollTimeout(int socket,
                                std::chrono::steady_clock::time_point nextAttempt) const {
    if (socket >= 0) {
        return servicePeriodMs;
    }
    if (givenUp) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        nextAttempt - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

void MqttConnection::attempt(bool first) {
    const int code = first ? mosquitto_connect_async(client, host.c_str(), port, keepAliveSeconds)
                           : mosquitto_reconnect_async(client);
    const int error = errno;
    if (code != MOSQ_ERR_SUCCESS) {
        if (isLasting(code)) {
            givenUp = true;
            listener.failed(reasonOf(code, error));
        } else {
            listener.unreachable(reasonOf(code, error));
        }
    }
}

// One round of reading, writing and keep-alive; false when the connection
// ended in it.
bool MqttConnection::serviceSocket(short events) {
    const bool connectedBefore = wasConnected;
    int code = MOSQ_ERR_SUCCESS;
    if ((events & (POLLIN | POLLERR | POLLHUP)) != 0) {
        code = mosquitto_loop_read(client, 1);
    }
    if (code == MOSQ_ERR_SUCCESS && mosquitto_socket(client) >= 0 && mosquitto_want_write(client)) {
        code = mosquitto_loop_write(client, 1);
    }
    if (code == MOSQ_ERR_SUCCESS && mosquitto_socket(client) >= 0) {
        code = mosquitto_loop_misc(client);
    }
    const int error = errno;
    if (code == MOSQ_ERR_SUCCESS && mosquitto_socket(client) >= 0) {
        return true;
    }
    if (disconnecting || givenUp) {
        return false;
    }
    if (isLasting(code)) {
        givenUp = true;
        listener.failed(reasonOf(code, error));
    } else if (!connectedBefore) {
        listener.unreachable(reasonOf(code, error));
    }
    return false;
}

void MqttConnection::wake() {
    const std::uint64_t one = 1;
    // A full counter still wakes the thread; nothing else can fail here.
    static_cast<void>(::write(wakeup.get(), &one, sizeof one));
}

void MqttConnection::drainWakeups() {
    std::uint64_t count = 0;
    static_cast<void>(::read(wakeup.get(), &count, sizeof count));
}
