// SPDX-License-Identifier: MIT
// The battery as Home Assistant reads it: rvc-mqtt driving a running rvc-sim
// whose robot's battery runs down and charges on its dock, on a real broker.

#include "ChildProcess.h"
#include "Eventually.h"
#include "MqttTestSupport.h"
#include "RvcMqttFixture.h"

#include <csignal>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// A battery of 12 motions sends the map robot home to charge within a few
// seconds of its start.
class RvcMqttWithABattery : public ::testing::Test {
protected:
    void SetUp() override {
        simulator = std::make_unique<ChildProcess>(
            std::vector<std::string>{RVC_SIM_PROGRAM, "--battery", "12"}, folder.file("sim.out"),
            folder.file("sim.err"));
        ASSERT_TRUE(eventually([&] { return !simulatorPort().empty(); }, 5s))
            << folder.read("sim.err");
        watcher = std::make_unique<TestClient>(broker.port());
        program = std::make_unique<MqttProgram>(
            folder, "rvc-mqtt",
            std::vector<std::string>{"--broker", broker.address(), "--id", "kit", "--sim",
                                     "127.0.0.1:" + simulatorPort(), "--strategy", "map"});
        ASSERT_TRUE(program->waitForOutput("on the broker", RvcMqttOnABroker::connectTime))
            << program->err();
        ASSERT_TRUE(watcher->waitForPayload(
            "rvc/kit/state", [](const std::string& p) { return isState(p, "docked"); }, 5s));
    }

    void TearDown() override {
        if (program && program->process().isRunning()) {
            program->process().signal(SIGTERM);
            EXPECT_EQ(program->process().wait(10s), 128 + SIGTERM) << program->err();
        }
    }

    // "rvc-sim listening on 127.0.0.1:PORT"
    std::string simulatorPort() const {
        const std::string out = folder.read("sim.out");
        const std::size_t colon = out.find(':');
        const std::size_t end = out.find('\n');
        return colon == std::string::npos || end == std::string::npos
                   ? ""
                   : out.substr(colon + 1, end - colon - 1);
    }

    json config(const std::string& topic) {
        TestClient::Message message;
        EXPECT_TRUE(watcher->waitFor([&](const TestClient::Message& m) { return m.topic == topic; },
                                     5s, &message))
            << topic;
        return json::parse(message.payload, nullptr, false);
    }

    // The first state to come that satisfies `match`; null when none did in time.
    json stateWhere(const std::function<bool(const json&)>& match,
                    std::chrono::milliseconds timeout) {
        json found;
        const bool came = watcher->waitForPayload(
            "rvc/kit/state",
            [&](const std::string& p) {
                found = json::parse(p, nullptr, false);
                return found.is_object() && match(found);
            },
            timeout);
        return came ? found : json();
    }

    ScratchFolder folder;
    TestBroker broker{folder};
    std::unique_ptr<ChildProcess> simulator;
    std::unique_ptr<TestClient> watcher;
    std::unique_ptr<MqttProgram> program;
};

bool levelBelowFull(const json& state) {
    return state.value("battery", json()).is_number_integer() && state["battery"] < 100 &&
           state["battery"] >= 0;
}

TEST_F(RvcMqttWithABattery, TheLevelAndChargingReachTheSensorsStateTopic) {
    // Both sensors read the state topic, by the keys the state carries.
    const json battery = config("homeassistant/sensor/kit/battery/config");
    EXPECT_EQ(battery.value("state_topic", ""), "rvc/kit/state");
    EXPECT_EQ(battery.value("value_template", ""), "{{ value_json.battery }}");
    EXPECT_EQ(battery.value("device_class", ""), "battery");
    const json charging = config("homeassistant/binary_sensor/kit/charging/config");
    EXPECT_EQ(charging.value("state_topic", ""), "rvc/kit/state");
    EXPECT_EQ(charging.value("value_template", ""), "{{ 'ON' if value_json.charging else 'OFF' }}");

    watcher->send("rvc/kit/command", "start");
    // A level falls while the robot drives, and it charges once home.
    const json driving = stateWhere(
        [](const json& state) {
            return state.value("state", "") == "cleaning" && levelBelowFull(state) &&
                   state.value("charging", true) == false;
        },
        20s);
    ASSERT_FALSE(driving.is_null()) << watcher->latest("rvc/kit/state");
    const json charged = stateWhere(
        [](const json& state) {
            return state.value("state", "") == "docked" && levelBelowFull(state) &&
                   state.value("charging", false) == true;
        },
        60s);
    ASSERT_FALSE(charged.is_null()) << watcher->latest("rvc/kit/state");
    // Charging, the level rises again.
    EXPECT_FALSE(stateWhere(
                     [&](const json& state) {
                         return state.value("battery", json()).is_number_integer() &&
                                state["battery"] > charged["battery"];
                     },
                     20s)
                     .is_null())
        << watcher->latest("rvc/kit/state");
}

} // namespace
