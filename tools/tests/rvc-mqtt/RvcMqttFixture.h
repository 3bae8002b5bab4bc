#pragma once

// What the broker tests of rvc-mqtt share: a broker, the program on it and a
// client that watches everything.

#include "BrokerRelay.h"
#include "MqttTestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The value of `field` in a state payload, "" when there is none.
inline std::string stateField(const std::string& payload, const char* field) {
    const nlohmann::json state = nlohmann::json::parse(payload, nullptr, false);
    return state.is_object() && state.contains(field) && state[field].is_string()
               ? state[field].get<std::string>()
               : "";
}

inline bool isState(const std::string& payload, const std::string& word) {
    return stateField(payload, "state") == word;
}

inline bool hasPower(const std::string& payload, const std::string& power) {
    return stateField(payload, "power") == power;
}

inline std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A broker of the test's own, a client that watches everything on it, and
// rvc-mqtt with one robot "kit" (and arguments()) on it, its announcement
// seen to the end. The program ends with SIGTERM after the test, and must
// end as it should.
class RvcMqttOnABroker : public ::testing::Test {
public:
    // How long the program may take to connect, also under a loaded machine.
    static constexpr auto connectTime = std::chrono::seconds(10);

protected:
    // Arguments beside --broker and --id kit.
    virtual std::vector<std::string> arguments() const { return {}; }

    void SetUp() override {
        broker = std::make_unique<TestBroker>(folder);
        watcher = std::make_unique<TestClient>(broker->port());
        std::vector<std::string> line{"--broker", broker->address(), "--id", "kit"};
        const std::vector<std::string> more = arguments();
        line.insert(line.end(), more.begin(), more.end());
        program = std::make_unique<MqttProgram>(folder, "rvc-mqtt", line);
        ASSERT_TRUE(program->waitForOutput("on the broker", connectTime)) << program->err();
        ASSERT_TRUE(watcher->waitForPayload(
            "rvc/kit/state", [](const std::string& p) { return isState(p, "docked"); },
            std::chrono::seconds(5)));
        // The map goes out last when the program announces the robot: after
        // it, nothing of the announcement can pass for a command's effect.
        ASSERT_TRUE(
            watcher->waitFor([](const TestClient::Message& m) { return m.topic == "rvc/kit/map"; },
                             std::chrono::seconds(5)));
    }

    void TearDown() override {
        if (program && program->process().isRunning()) {
            program->process().signal(SIGTERM);
            EXPECT_EQ(program->process().wait(std::chrono::seconds(10)), 128 + SIGTERM)
                << program->err();
        }
    }

    // Waits for a state, after the last command sent, that satisfies `match`.
    bool stateBecomes(const std::function<bool(const std::string&)>& match,
                      std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
        return watcher->waitForPayload("rvc/kit/state", match, timeout);
    }

    ScratchFolder folder;
    std::unique_ptr<TestBroker> broker;
    std::unique_ptr<TestClient> watcher;
    std::unique_ptr<MqttProgram> program;
};

// rvc-mqtt as `name`, serving `--id id --robots robots` on `broker`, once
// `watcher` has seen its robots online; empty (with a failure) if it has not
// within `timeout`.
inline std::unique_ptr<MqttProgram> startOnline(const ScratchFolder& folder,
                                                const TestBroker& broker, TestClient& watcher,
                                                const std::string& name, const std::string& id,
                                                int robots, std::chrono::milliseconds timeout) {
    auto program = std::make_unique<MqttProgram>(
        folder, name,
        std::vector<std::string>{"--broker", broker.address(), "--id", id, "--robots",
                                 std::to_string(robots)});
    const bool online = program->waitForOutput("on the broker", RvcMqttOnABroker::connectTime) &&
                        watcher.waitForPayload(
                            "rvc/" + id + "/availability",
                            [](const std::string& p) { return p == "online"; }, timeout);
    EXPECT_TRUE(online) << program->err();
    return online ? std::move(program) : nullptr;
}

// A broker with a watcher on everything, for tests that start their
// programs themselves (startOnline()).
class RvcMqttFleetOnABroker : public ::testing::Test {
protected:
    ScratchFolder folder;
    TestBroker broker{folder};
    TestClient watcher{broker.port()};
};

// A broker with a watcher on everything, and rvc-mqtt reached through a relay.
class RvcMqttConnection : public ::testing::Test {
protected:
    void SetUp() override {
        broker = std::make_unique<TestBroker>(folder);
        watcher = std::make_unique<TestClient>(broker->port());
        relay = std::make_unique<BrokerRelay>(broker->port());
    }

    std::unique_ptr<MqttProgram> start(const std::string& name,
                                       std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{"--broker", relay->address(), "--id", "kit"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const auto started = std::chrono::steady_clock::now();
        auto program = std::make_unique<MqttProgram>(folder, name, arguments);
        EXPECT_TRUE(program->waitForOutput("on the broker", RvcMqttOnABroker::connectTime))
            << program->err();
        // The program subscribes before it announces the robot, whose map
        // goes out last, on the same connection: once the map is here, the
        // broker holds the subscriptions, and a command cannot overtake them
        // (the watcher's messages do not pass the relay).
        EXPECT_TRUE(watcher->waitFor(
            [&](const TestClient::Message& m) {
                return m.topic == "rvc/kit/map" && m.at >= started;
            },
            std::chrono::seconds(5)));
        return program;
    }

    bool stateBecomes(const std::string& word,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return watcher->waitForPayload(
            "rvc/kit/state", [&](const std::string& p) { return isState(p, word); }, timeout);
    }

    ScratchFolder folder;
    std::unique_ptr<TestBroker> broker;
    std::unique_ptr<TestClient> watcher;
    std::unique_ptr<BrokerRelay> relay;
};
