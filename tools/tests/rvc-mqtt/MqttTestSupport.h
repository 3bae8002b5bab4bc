#pragma once

#include "ChildProcess.h"
#include "ScratchFolder.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

struct mosquitto;
struct mosquitto_message;

// Runs a command line to its end; its exit status. For the setup tools
// (mosquitto_passwd, openssl); their output goes to `log`.
int runTool(const std::vector<std::string>& command, const std::string& log);

// A mosquitto broker of its own on a free loopback port, with a generated
// configuration: anonymous, or with a password file; optionally a second
// listener with TLS. Waits until the broker accepts connections; stops it
// when it goes, also when the test fails.
class TestBroker {
public:
    struct Tls {
        std::string cafile;
        std::string certfile;
        std::string keyfile;
        bool requireCertificate = false;
    };

    // `passwordFile` empty: anonymous clients are let in. `extraConfig`:
    // lines added to the generated configuration (an acl_file, say).
    explicit TestBroker(const ScratchFolder& folder, std::string passwordFile = {},
                        const Tls* tls = nullptr, std::string extraConfig = {});
    ~TestBroker();
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    int port() const { return plainPort; }
    int tlsPort() const { return securePort; }
    // The broker's process, to freeze it (SIGSTOP) and let it go on (SIGCONT).
    pid_t pid() const;
    std::string address() const { return "127.0.0.1:" + std::to_string(plainPort); }

    // What the broker has logged since it last started.
    std::string log() const;

    void stop();
    // Starts again on the same ports.
    void start();

private:
    void writeConfig() const;

    const ScratchFolder& folder;
    std::string passwordFile;
    std::string extraConfig;
    bool withTls = false;
    Tls tls;
    int plainPort = 0;
    int securePort = 0;
    int generation = 0;
    std::unique_ptr<ChildProcess> process;
};

// An MQTT client for the tests: subscribes to everything on connecting and
// keeps each message it receives.
class TestClient {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retained = false;
        std::chrono::steady_clock::time_point at; // when it arrived
    };

    // Throws std::runtime_error when it cannot connect within a few seconds.
    // `clientId` empty: one the library makes up.
    explicit TestClient(int port, const std::string& subscription = "#",
                        const std::string& clientId = {});
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // Queues the message at QoS 1 and returns.
    void publish(const std::string& topic, const std::string& payload, bool retain = false);
    // Publishes a command and waits until the broker has passed it back to
    // this client (its subscription must cover `topic`): the waits that
    // follow look only at what arrived after it, so that nothing published
    // before the command, retained or not, can satisfy them. Throws
    // std::runtime_error when it does not come back within a few seconds.
    void send(const std::string& topic, const std::string& payload);
    // Waits until some message received since the last send() (or, before
    // any, since connecting or forget()) satisfies `match`; returns it.
    bool waitFor(const std::function<bool(const Message&)>& match,
                 std::chrono::milliseconds timeout, Message* found = nullptr);
    // Waits for a message on `topic` whose payload satisfies `match`.
    bool waitForPayload(const std::string& topic,
                        const std::function<bool(const std::string&)>& match,
                        std::chrono::milliseconds timeout);
    // Every message received, since connecting or forget().
    std::vector<Message> messages() const;
    // The latest payload on `topic`, or "" when none came.
    std::string latest(const std::string& topic) const;
    void forget();

private:
    static void onConnect(mosquitto* client, void* self, int code);
    static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);
    static void onSubscribe(mosquitto* client, void* self, int messageId, int count,
                            const int* granted);

    mosquitto* client = nullptr;
    std::string subscription;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Message> received;
    std::size_t since = 0; // where waits begin in `received`
    bool subscribed = false;
};

// rvc-mqtt itself, run with the given arguments beside a broker, its output in
// the folder. `name` keeps the output files of several runs apart.
class MqttProgram {
public:
    MqttProgram(const ScratchFolder& folder, const std::string& name,
                const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {});

    // Waits until standard output holds `text`.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;
    std::string out() const;
    std::string err() const;
    ChildProcess& process() { return child; }

private:
    const ScratchFolder& folder;
    std::string name;
    ChildProcess child;
};

// Where the rvc-mqtt under test is, for a test that starts it its own way.
std::string rvcMqttProgram();
