/*
 * Gives the rvc-mqtt tests a real broker, an MQTT client that records what it receives, and a way
 * to run the program under test. The broker is started on loopback ports and polled until they
 * accept; a client connects to it and is usable once its subscription is acknowledged. Messages
 * arrive on the Mosquitto library's own thread, which appends them to a list under a mutex and
 * signals a condition variable. The test's thread scans that list in the waiting methods, from an
 * index that a command's echo moves forward.
 */
#include "MqttTestSupport.h"

#include "Eventually.h"
#include "MosquittoLibrary.h"

#include <csignal>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Binds to loopback port 0, which makes the kernel choose an unused port, and reads the choice
// back with getsockname(). The socket is closed again, so nothing reserves the port until the
// broker binds it.
int freePort() {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        throw std::runtime_error("socket() failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own type pun
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    const bool bound = ::bind(descriptor, generic, sizeof address) == 0 &&
                       ::getsockname(descriptor, generic, &length) == 0;
    ::close(descriptor);
    // Checked only after close(), so that the descriptor does not leak when this throws.
    if (!bound) {
        throw std::runtime_error("no free port");
    }
    return ntohs(address.sin_port);
}

// Debian puts the broker in /usr/sbin, which a user's PATH may lack.
std::string brokerProgram() {
    return ::access("/usr/sbin/mosquitto", X_OK) == 0 ? "/usr/sbin/mosquitto" : "mosquitto";
}

// Probes with a bare TCP connect, closed at once, without any MQTT exchange. A failed socket()
// counts as not accepting, so the polling in start() just tries again.
bool accepts(int port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own type pun
    const bool connected =
        ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return connected;
}

} // namespace

int runTool(const std::vector<std::string>& command, const std::string& log) {
    ChildProcess tool(command, log, log);
    return tool.wait(30s);
}

// The folder is kept by reference and must outlive the broker; the TLS settings are copied, so the
// caller's need not.
TestBroker::TestBroker(const ScratchFolder& folder, std::string passwordFile, const Tls* tls,
                       std::string extraConfig)
    : folder(folder), passwordFile(std::move(passwordFile)), extraConfig(std::move(extraConfig)),
      withTls(tls != nullptr) {
    if (tls != nullptr) {
        this->tls = *tls;
    }
    // Another test may take a free port between our look and the broker's
    // bind: then the broker ends at once, and another port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        plainPort = freePort();
        securePort = withTls ? freePort() : 0;
        try {
            start();
            return;
        } catch (const std::runtime_error&) {
            // Attempts run from 0 to 4: the fifth failure leaves the constructor with the error
            // from start(), which carries the broker's log.
            if (attempt == 4) {
                throw;
            }
        }
    }
}

TestBroker::~TestBroker() {
    stop();
}

// Runs on each start() and builds the file from the stored fields, so a restart keeps ports,
// passwords and TLS settings. With per_listener_settings false, the anonymous or password rule
// holds for both listeners.
void TestBroker::writeConfig() const {
    std::ostringstream config;
    // Small messages reach the subscribers at once, not after Nagle's delay.
    config << "per_listener_settings false\nset_tcp_nodelay true\n";
    if (passwordFile.empty()) {
        config << "allow_anonymous true\n";
    } else {
        config << "allow_anonymous false\npassword_file " << passwordFile << '\n';
    }
    config << "listener " << plainPort << " 127.0.0.1\n";
    if (withTls) {
        config << "listener " << securePort << " 127.0.0.1\n"
               << "cafile " << tls.cafile << "\ncertfile " << tls.certfile << "\nkeyfile "
               << tls.keyfile << '\n'
               << "require_certificate " << (tls.requireCertificate ? "true" : "false") << '\n';
    }
    config << extraConfig;
    folder.write("mosquitto.conf", config.str());
}

void TestBroker::start() {
    writeConfig();
    // Each start gets a log of its own, failed attempts included: if the first attempt fails, the
    // second writes broker-2.log, and log() reads that one.
    const std::string log = folder.file("broker-" + std::to_string(++generation) + ".log");
    process = std::make_unique<ChildProcess>(
        std::vector<std::string>{brokerProgram(), "-c", folder.file("mosquitto.conf")}, log, log);
    // The wait also ends when the process has exited, so a failed bind is noticed at once instead
    // of after 10 s. That is why isRunning() must be asked again below.
    const bool ready = eventually(
        [this] {
            return !process->isRunning() ||
                   (accepts(plainPort) && (!withTls || accepts(securePort)));
        },
        10s);
    if (!ready || !process->isRunning()) {
        // Dropped before throwing, so that pid() gives -1 and a retry begins without the old
        // process.
        process.reset();
        // read() is given a name relative to the folder, so the folder's path and the separator
        // are cut off: "/tmp/x/broker-1.log" in "/tmp/x" loses 6 + 1 characters.
        throw std::runtime_error("mosquitto did not start: " +
                                 folder.read(log.substr(folder.path().size() + 1)));
    }
}

std::string TestBroker::log() const {
    return folder.read("broker-" + std::to_string(generation) + ".log");
}

pid_t TestBroker::pid() const {
    return process ? process->pid() : -1;
}

// Asks with SIGTERM first and uses SIGKILL only when the broker has not ended within 5 s. Does
// nothing when no process is held, so the destructor may follow an explicit stop().
void TestBroker::stop() {
    if (process) {
        process->signal(SIGTERM);
        if (process->wait(5s) == -1) {
            process->signal(SIGKILL);
        }
        process.reset();
    }
}

TestClient::TestClient(int port, const std::string& subscription, const std::string& clientId)
    : subscription(subscription) {
    initMosquittoLibrary();
    // A null id makes the library generate one, which it allows only with a clean session (true).
    // `this` comes back as `self` in the callbacks, so the object must stay where it is.
    client = mosquitto_new(clientId.empty() ? nullptr : clientId.c_str(), true, this);
    if (client == nullptr) {
        throw std::runtime_error("mosquitto_new() failed");
    }
    mosquitto_connect_callback_set(client, &TestClient::onConnect);
    mosquitto_message_callback_set(client, &TestClient::onMessage);
    mosquitto_subscribe_callback_set(client, &TestClient::onSubscribe);
    mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1);
    // The callbacks are set before this, as they can run on the library's thread as soon as the
    // loop starts. A constructor that throws gets no destructor call, so each failure path
    // destroys the handle itself.
    if (mosquitto_connect(client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(client) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(client);
        throw std::runtime_error("the test client cannot connect");
    }
    std::unique_lock<std::mutex> lock(mutex);
    // A refused connection never subscribes, so it too ends here, after the full 5 s.
    if (!changed.wait_for(lock, 5s, [this] { return subscribed; })) {
        // mosquitto_loop_stop() joins the library's thread, which may be waiting for this mutex in
        // a callback; holding it here could deadlock.
        lock.unlock();
        mosquitto_disconnect(client);
        mosquitto_loop_stop(client, false);
        mosquitto_destroy(client);
        throw std::runtime_error("the test client did not get to subscribe");
    }
}

TestClient::~TestClient() {
    // The disconnect must come first: without force, mosquitto_loop_stop() waits for the thread,
    // which ends only once the client has disconnected.
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
}

// Subscribing here rather than in the constructor repeats the subscription after an automatic
// reconnect, which a clean session would otherwise lose.
void TestClient::onConnect(mosquitto* client, void* self, int code) {
    auto& test = *static_cast<TestClient*>(self);
    if (code == 0) {
        mosquitto_subscribe(client, nullptr, test.subscription.c_str(), 1);
    }
}

void TestClient::onSubscribe(mosquitto* /*client*/, void* self, int /*messageId*/, int /*count*/,
                             const int* /*granted*/) {
    auto& test = *static_cast<TestClient*>(self);
    {
        const std::lock_guard<std::mutex> lock(test.mutex);
        test.subscribed = true;
    }
    test.changed.notify_all();
}

// The library frees the message after the callback, so topic and payload are copied. The explicit
// size keeps null bytes in the payload, and the arrival time is taken before waiting for the lock.
void TestClient::onMessage(mosquitto* /*client*/, void* self, const mosquitto_message* message) {
    auto& test = *static_cast<TestClient*>(self);
    const auto size = static_cast<std::size_t>(message->payloadlen);
    Message kept{message->topic, std::string(static_cast<const char*>(message->payload), size),
                 message->retain, std::chrono::steady_clock::now()};
    {
        const std::lock_guard<std::mutex> lock(test.mutex);
        test.received.push_back(std::move(kept));
    }
    test.changed.notify_all();
}

void TestClient::publish(const std::string& topic, const std::string& payload, bool retain) {
    if (mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, retain) != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error("the test client cannot publish");
    }
}

void TestClient::send(const std::string& topic, const std::string& payload) {
    bool covered = false;
    // Without this check an uncovered topic would wait 5 s and then blame the broker. The default
    // "#" does not match topics that begin with "$".
    if (mosquitto_topic_matches_sub(subscription.c_str(), topic.c_str(), &covered) !=
            MOSQ_ERR_SUCCESS ||
        !covered) {
        throw std::logic_error("the test client's subscription does not cover " + topic);
    }
    std::unique_lock<std::mutex> lock(mutex);
    // Noted before publishing, so an echo that arrives before the wait begins is still found. The
    // lock is released meanwhile to let onMessage() append.
    std::size_t checked = received.size();
    lock.unlock();
    publish(topic, payload);
    lock.lock();
    const bool echoed = changed.wait_for(lock, 5s, [&] {
        for (; checked < received.size(); ++checked) {
            const Message& message = received[checked];
            // A live echo comes without the retain flag; a stored message with the same text has
            // it and must not pass for the echo.
            if (!message.retained && message.topic == topic && message.payload == payload) {
                return true;
            }
        }
        return false;
    });
    if (!echoed) {
        throw std::runtime_error("the broker did not pass " + topic + " back to the test client");
    }
    // `checked` still points at the echo, so waits begin just after it. With 3 messages before,
    // another at index 3 and the echo at 4, `since` becomes 5.
    since = checked + 1;
}

// `match` runs with the mutex held, so it must not call this client's methods that lock it.
// `since` is not moved, so a later wait can match the same message again; on a timeout `found` is
// left untouched.
bool TestClient::waitFor(const std::function<bool(const Message&)>& match,
                         std::chrono::milliseconds timeout, Message* found) {
    std::unique_lock<std::mutex> lock(mutex);
    std::size_t checked = since;
    return changed.wait_for(lock, timeout, [&] {
        for (; checked < received.size(); ++checked) {
            if (match(received[checked])) {
                if (found != nullptr) {
                    *found = received[checked];
                }
                return true;
            }
        }
        return false;
    });
}

bool TestClient::waitForPayload(const std::string& topic,
                                const std::function<bool(const std::string&)>& match,
                                std::chrono::milliseconds timeout) {
    return waitFor([&](const Message& m) { return m.topic == topic && match(m.payload); }, timeout);
}

std::vector<TestClient::Message> TestClient::messages() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return received;
}

// Searches backwards through everything kept, including what came before the last send(). An empty
// payload looks the same as no message.
std::string TestClient::latest(const std::string& topic) const {
    const std::lock_guard<std::mutex> lock(mutex);
    for (auto message = received.rbegin(); message != received.rend(); ++message) {
        if (message->topic == topic) {
            return message->payload;
        }
    }
    return "";
}

void TestClient::forget() {
    const std::lock_guard<std::mutex> lock(mutex);
    // `since` is an index into this list, so both are reset together; left at 5, it would make
    // waits skip the next five messages.
    received.clear();
    since = 0;
}

// The program's path goes first in the command, then the arguments. Two runs in one folder need
// different names, or they share their output files.
MqttProgram::MqttProgram(const ScratchFolder& folder, const std::string& name,
                         const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment)
    : folder(folder), name(name),
      child(
          [&] {
              std::vector<std::string> command{RVC_MQTT_PROGRAM};
              command.insert(command.end(), arguments.begin(), arguments.end());
              return command;
          }(),
          folder.file(name + ".out"), folder.file(name + ".err"), environment) {}

std::string rvcMqttProgram() {
    return RVC_MQTT_PROGRAM;
}

bool MqttProgram::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
    // Reads the whole file again on each poll, so text printed before the call counts too.
    return eventually([&] { return out().find(text) != std::string::npos; }, timeout);
}

std::string MqttProgram::out() const {
    return folder.read(name + ".out");
}

std::string MqttProgram::err() const {
    return folder.read(name + ".err");
}
