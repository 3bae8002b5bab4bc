#include "MqttConnection.h"

#include "MosquittoLibrary.h"
#include "RetryingPoll.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

constexpr int keepAliveSeconds = 30;
constexpr int maxRetrySeconds = 8;
constexpr std::chrono::milliseconds servicePeriod{1000}; // keep-alive checks while connected

std::string reasonOf(int code, int error) {
    return code == MOSQ_ERR_ERRNO ? std::generic_category().message(error)
                                  : std::string(mosquitto_strerror(code));
}

// Failures that the same settings will meet again on the next attempt. A TLS
// peer's alert (a refused or expired certificate) comes as EPROTO; a process
// out of descriptors cannot open the socket.
bool isLasting(int code, int error) {
    switch (code) {
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_NOT_SUPPORTED:
    case MOSQ_ERR_AUTH:
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_NOMEM:
        return true;
    case MOSQ_ERR_ERRNO:
    case MOSQ_ERR_EAI:
        return error == EPROTO || error == EMFILE || error == ENFILE;
    default:
        return false;
    }
}

// Failures of the connection itself, which the TCP handshake reports.
bool isConnectError(int error) {
    return error == ECONNREFUSED || error == ETIMEDOUT || error == EHOSTUNREACH ||
           error == ENETUNREACH || error == ECONNRESET;
}

std::string closedDuringHandshake(int error) {
    return "the connection closed during the TLS handshake" +
           (error == 0 ? std::string() : " (" + std::generic_category().message(error) + ")");
}

void check(int code, const char* what) {
    if (code != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error(std::string(what) + ": " + mosquitto_strerror(code));
    }
}

const char* orNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

// Owns a list of MQTT 5 properties.
class Properties {
public:
    Properties() = default;
    ~Properties() { mosquitto_property_free_all(&list); }
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;
    Properties(Properties&&) = delete;
    Properties& operator=(Properties&&) = delete;

    static std::unique_ptr<Properties> sessionExpiry(std::chrono::seconds expiry) {
        auto properties = std::make_unique<Properties>();
        check(mosquitto_property_add_int32(&properties->list, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                           static_cast<std::uint32_t>(expiry.count())),
              "cannot set the session's expiry");
        return properties;
    }
    const mosquitto_property* get() const { return list; }

private:
    mosquitto_property* list = nullptr;
};

} // namespace

MqttConnection::MqttConnection(const MqttSettings& settings, MqttListener& listener)
    : listener(listener), host(settings.host), port(settings.port),
      subscriptions(settings.subscriptions) {
    initMosquittoLibrary();
    // No clean start: the session outlives a short loss of the connection.
    client = mosquitto_new(settings.clientId.c_str(), false, this);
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
    check(mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5),
          "cannot speak MQTT 5");
    // Small messages go out at once rather than after the peer's delayed
    // acknowledgement.
    check(mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1), "cannot set TCP_NODELAY");
    // libmosquitto keeps the properties of a connect for every reconnect, but
    // has no asynchronous connect that takes them: a connect without a host
    // stores them and goes no further.
    const auto expiry = Properties::sessionExpiry(settings.sessionExpiry);
    if (mosquitto_connect_bind_v5(client, nullptr, port, keepAliveSeconds, nullptr,
                                  expiry->get()) != MOSQ_ERR_INVAL) {
        throw std::runtime_error("cannot set the session's expiry");
    }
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
    mosquitto_connect_v5_callback_set(client, &MqttConnection::onConnect);
    mosquitto_disconnect_v5_callback_set(client, &MqttConnection::onDisconnect);
    mosquitto_publish_v5_callback_set(client, &MqttConnection::onPublish);
    mosquitto_subscribe_v5_callback_set(client, &MqttConnection::onSubscribe);
    mosquitto_message_v5_callback_set(client, &MqttConnection::onMessage);
    mosquitto_log_callback_set(client, &MqttConnection::onLog);
}

MqttConnection::~MqttConnection() {
    stopping = true;
    wakeup.notify();
    thread.join();
    mosquitto_destroy(client);
}

bool MqttConnection::send(const std::string& topic, const std::string& payload, int qos,
                          bool retain, int* messageId, bool latest) {
    int id = 0;
    const int code =
        mosquitto_publish_v5(client, &id, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), qos, retain, nullptr);
    if (code == MOSQ_ERR_NO_CONN) {
        return false;
    }
    if (code != MOSQ_ERR_SUCCESS) {
        report(topic, "cannot publish on " + topic + ": " + mosquitto_strerror(code));
        return false;
    }
    outgoing.add(id, topic, qos, latest, std::chrono::steady_clock::now());
    if (messageId != nullptr) {
        *messageId = id;
    }
    return true;
}

void MqttConnection::report(const std::string& topic, const std::string& text) {
    if (reported.insert(topic).second) {
        listener.problem(topic, text);
    }
}

bool MqttConnection::publish(const std::string& topic, const std::string& payload, int qos,
                             bool retain) {
    bool sent = false;
    {
        const std::lock_guard<std::mutex> lock(outgoingMutex);
        sent = send(topic, payload, qos, retain, nullptr);
    }
    wakeup.notify();
    return sent;
}

bool MqttConnection::publishLatest(const std::string& topic, const std::string& payload, int qos) {
    {
        const std::lock_guard<std::mutex> lock(outgoingMutex);
        if (!outgoing.takesLatest(topic) || !send(topic, payload, qos, true, nullptr, true)) {
            return false;
        }
    }
    wakeup.notify();
    return true;
}

std::size_t MqttConnection::backlog() const {
    const std::lock_guard<std::mutex> lock(outgoingMutex);
    return outgoing.backlog();
}

void MqttConnection::notifyWhenBelow(std::size_t level) {
    {
        const std::lock_guard<std::mutex> lock(outgoingMutex);
        if (!outgoing.drainTo(level)) {
            return;
        }
    }
    listener.drained();
}

bool MqttConnection::publishAcknowledged(const std::string& topic, const std::string& payload,
                                         bool retain, std::chrono::milliseconds timeout) {
    int messageId = 0;
    std::unique_lock<std::mutex> lock(outgoingMutex);
    if (!send(topic, payload, 1, retain, &messageId)) {
        return false;
    }
    awaited.insert(messageId);
    lock.unlock();
    wakeup.notify();
    lock.lock();
    const bool done = acknowledgedChanged.wait_for(
        lock, timeout, [&] { return acknowledged.count(messageId) != 0; });
    awaited.erase(messageId);
    acknowledged.erase(messageId);
    return done;
}

void MqttConnection::disconnect(std::chrono::milliseconds timeout) {
    disconnecting = true;
    // Not connected: nothing to send, the thread just ends.
    const auto ended = Properties::sessionExpiry(std::chrono::seconds(0));
    mosquitto_disconnect_v5(client, 0, ended->get());
    wakeup.notify();
    std::unique_lock<std::mutex> lock(endedMutex);
    endedChanged.wait_for(lock, timeout, [this] { return this->ended; });
}

void MqttConnection::onConnect(mosquitto* /*client*/, void* self, int code, int /*flags*/,
                               const mosquitto_property* /*properties*/) {
    auto& connection = *static_cast<MqttConnection*>(self);
    if (code != 0) {
        connection.givenUp = true;
        connection.listener.refused(mosquitto_reason_string(code));
        return;
    }
    connection.wasConnected = true;
    connection.retrySeconds = 0;
    connection.forgetOutgoing();
    connection.subscribeAll();
    connection.listener.connected();
}

void MqttConnection::subscribeAll() {
    for (const std::string& topic : subscriptions) {
        int messageId = 0;
        const int code = mosquitto_subscribe_v5(client, &messageId, topic.c_str(), 1,
                                                MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
        const std::lock_guard<std::mutex> lock(outgoingMutex);
        if (code != MOSQ_ERR_SUCCESS) {
            report(topic, "cannot subscribe to " + topic + ": " + mosquitto_strerror(code));
        } else {
            subscribing[messageId] = topic;
        }
    }
}

// What was queued on a connection that went does not come back with the
// next one: the library drops the QoS 0 messages, and the caller publishes
// anew on connecting.
void MqttConnection::forgetOutgoing() {
    {
        const std::lock_guard<std::mutex> lock(finishedMutex);
        finished.clear();
    }
    const std::lock_guard<std::mutex> lock(outgoingMutex);
    outgoing.clear();
    subscribing.clear();
}

// A session taken over means another client has this program's client id:
// connecting again would take it back and forth, and lose every command.
void MqttConnection::onDisconnect(mosquitto* /*client*/, void* self, int code,
                                  const mosquitto_property* /*properties*/) {
    auto& connection = *static_cast<MqttConnection*>(self);
    if (code == MQTT_RC_SESSION_TAKEN_OVER && !connection.disconnecting) {
        connection.wasConnected = false;
        connection.givenUp = true;
        connection.listener.failed(
            "another client took over the session (it connected with this program's client id)");
        return;
    }
    if (connection.wasConnected) {
        connection.wasConnected = false;
        if (!connection.disconnecting) {
            connection.listener.disconnected(std::exchange(connection.givenUpReason, {}));
        }
    }
}

void MqttConnection::onPublish(mosquitto* /*client*/, void* self, int messageId, int reason,
                               const mosquitto_property* /*properties*/) {
    auto& connection = *static_cast<MqttConnection*>(self);
    const std::lock_guard<std::mutex> lock(connection.finishedMutex);
    connection.finished.emplace_back(messageId, reason);
}

void MqttConnection::onSubscribe(mosquitto* /*client*/, void* self, int messageId, int count,
                                 const int* granted, const mosquitto_property* /*properties*/) {
    auto& connection = *static_cast<MqttConnection*>(self);
    const std::lock_guard<std::mutex> lock(connection.outgoingMutex);
    const auto topic = connection.subscribing.find(messageId);
    if (topic == connection.subscribing.end()) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): the library's array
        if (granted[i] >= MQTT_RC_UNSPECIFIED) {
            // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): as above
            connection.report(topic->second, "the broker refused the subscription to " +
                                                 topic->second + ": " +
                                                 mosquitto_reason_string(granted[i]));
        }
    }
    connection.subscribing.erase(topic);
}

void MqttConnection::onMessage(mosquitto* /*client*/, void* self, const mosquitto_message* message,
                               const mosquitto_property* /*properties*/) {
    auto& connection = *static_cast<MqttConnection*>(self);
    const std::string payload(static_cast<const char*>(message->payload),
                              static_cast<std::size_t>(std::max(message->payloadlen, 0)));
    connection.listener.message(message->topic, payload, message->retain);
}

// libmosquitto tells why a TLS handshake failed only in its log; a peer's
// alert (a certificate refused or expired) reaches the socket as a lost
// connection.
void MqttConnection::onLog(mosquitto* /*client*/, void* self, int level, const char* text) {
    constexpr std::string_view openSsl = "OpenSSL Error";
    auto& connection = *static_cast<MqttConnection*>(self);
    if (level != MOSQ_LOG_ERR || text == nullptr || !connection.tlsError.empty()) {
        return;
    }
    const std::string_view line(text);
    if (line.substr(0, openSsl.size()) == openSsl) {
        const std::size_t reason = line.find(": ");
        connection.tlsError =
            std::string(reason == std::string_view::npos ? line : line.substr(reason + 2));
    }
}

void MqttConnection::settle() {
    std::vector<std::pair<int, int>> done;
    {
        const std::lock_guard<std::mutex> lock(finishedMutex);
        done.swap(finished);
    }
    if (done.empty()) {
        return;
    }
    OutgoingMessages::Finished finishedNow;
    {
        const std::lock_guard<std::mutex> lock(outgoingMutex);
        for (const auto& message : done) {
            if (awaited.count(message.first) != 0) {
                acknowledged.insert(message.first);
            }
        }
        finishedNow = outgoing.finish(done);
        for (const auto& [topic, reason] : finishedNow.refused) {
            report(topic, "the broker refused a message on " + topic + ": " +
                              mosquitto_reason_string(reason));
        }
    }
    acknowledgedChanged.notify_all();
    for (const std::string& topic : finishedNow.ready) {
        listener.ready(topic);
    }
    if (finishedNow.drained) {
        listener.drained();
    }
}

void MqttConnection::run() noexcept {
    try {
        auto nextAttempt = std::chrono::steady_clock::now();
        bool first = true;
        while (!stopping) {
            const auto now = std::chrono::steady_clock::now();
            if (mosquitto_socket(client) < 0 || deadAttempt) {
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
            const int socket = deadAttempt ? -1 : mosquitto_socket(client);
            std::array<pollfd, 2> watched = {
                {{wakeup.descriptor(), POLLIN, 0}, {socket, POLLIN, 0}}};
            if (socket >= 0 && mosquitto_want_write(client)) {
                watched[1].events |= POLLOUT;
            }
            if (retryingPoll(watched.data(), socket >= 0 ? 2 : 1,
                             pollTimeout(socket, nextAttempt)) < 0) {
                listener.failed("poll() failed: " + std::generic_category().message(errno));
                break;
            }
            wakeup.clear();
            if (socket >= 0 && !serviceSocket(watched[1].revents)) {
                nextAttempt = std::chrono::steady_clock::now() + backOff();
            }
            settle();
            giveUpIfUnanswered();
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

std::chrono::milliseconds
MqttConnection::pollTimeout(int socket, std::chrono::steady_clock::time_point nextAttempt) const {
    if (socket >= 0) {
        return servicePeriod;
    }
    if (givenUp) {
        return pollWithoutLimit;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        nextAttempt - std::chrono::steady_clock::now());
    return std::max(std::chrono::milliseconds::zero(), left);
}

void MqttConnection::attempt(bool first) {
    deadAttempt = false;
    tlsError.clear();
    givenUpReason.clear();
    attemptedAt = std::chrono::steady_clock::now();
    const int code = first ? mosquitto_connect_async(client, host.c_str(), port, keepAliveSeconds)
                           : mosquitto_reconnect_async(client);
    const int error = errno;
    attemptError = code == MOSQ_ERR_SUCCESS ? error : 0;
    if (code == MOSQ_ERR_TLS &&
        (tlsError.empty() || tlsError.find("unexpected eof") != std::string::npos)) {
        // The peer went before the handshake was done: a broker that is
        // starting or stopping, not a TLS setting that the next attempt meets
        // again.
        listener.unreachable(closedDuringHandshake(error));
    } else if (code != MOSQ_ERR_SUCCESS) {
        if (isLasting(code, error)) {
            givenUp = true;
            listener.failed(reasonOf(code, error));
        } else {
            listener.unreachable(reasonOf(code, error));
        }
    }
}

// With TLS the library leaves a socket whose connection failed open and
// readable, and never says so: the attempt is over all the same.
bool MqttConnection::attemptFailed(short events, int error) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (wasConnected || (events & (POLLERR | POLLHUP)) == 0 ||
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's type pun
        ::getpeername(mosquitto_socket(client), reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        return false;
    }
    deadAttempt = true;
    listener.unreachable(isConnectError(attemptError)
                             ? std::generic_category().message(attemptError)
                             : closedDuringHandshake(error));
    return true;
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
        return !attemptFailed(events, error);
    }
    if (disconnecting || givenUp) {
        return false;
    }
    if (!connectedBefore && !tlsError.empty()) {
        givenUp = true;
        listener.failed("TLS: " + tlsError);
    } else if (isLasting(code, error)) {
        givenUp = true;
        listener.failed(reasonOf(code, error));
    } else if (!connectedBefore) {
        listener.unreachable(givenUpReason.empty() ? reasonOf(code, error)
                                                   : std::exchange(givenUpReason, {}));
    }
    return false;
}

std::string MqttConnection::unanswered(std::chrono::steady_clock::time_point now) const {
    const auto seconds = std::to_string(answerTimeout.count());
    if (!wasConnected) {
        if (now - attemptedAt < answerTimeout) {
            return {};
        }
        // A peer only once the connection is made: a host that drops it
        // never accepts.
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's type pun
        return ::getpeername(mosquitto_socket(client), reinterpret_cast<sockaddr*>(&peer),
                             &length) == 0
                   ? "the broker accepted the connection and did not answer within " + seconds +
                         " s"
                   : "no broker accepted the connection within " + seconds + " s";
    }
    const std::lock_guard<std::mutex> lock(outgoingMutex);
    return outgoing.stalled(now, answerTimeout) ? "no acknowledgement within " + seconds + " s"
                                                : std::string();
}

// The socket is shut down, not closed: the library notices on its next read
// and goes the way of any lost connection.
// Looked at once a second at most: the network thread wakes for every
// message published.
void MqttConnection::giveUpIfUnanswered() {
    const int socket = mosquitto_socket(client);
    const auto now = std::chrono::steady_clock::now();
    if (socket < 0 || deadAttempt || disconnecting || !givenUpReason.empty() ||
        now < nextAnswerCheck) {
        return;
    }
    nextAnswerCheck = now + servicePeriod;
    givenUpReason = unanswered(now);
    if (!givenUpReason.empty() && ::shutdown(socket, SHUT_RDWR) != 0) {
        givenUpReason.clear(); // not a socket any more: the library sees it go by itself
    }
}
