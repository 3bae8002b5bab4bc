// SPDX-License-Identifier: MIT
// rvc-mqtt beside a broker that stalls: acknowledgements that never come or
// come late, a connection never answered, a session that ran out, messages
// refused by kind or by size.

#include "BrokerRelay.h"
#include "Eventually.h"
#include "MqttTestSupport.h"
#include "RvcMqttFixture.h"

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr auto connectTime = RvcMqttOnABroker::connectTime;

TEST_F(RvcMqttConnection, MessagesLeftUnacknowledgedAreToldAndSentAgainOnANewConnection) {
    relay->dropAcknowledgements(true);
    MqttProgram program(folder, "rvc-mqtt", {"--broker", relay->address(), "--id", "kit"});
    ASSERT_TRUE(eventually([&] { return relay->accepted() >= 1; }, connectTime));
    relay->dropAcknowledgements(false); // for the connections after this one
    const std::string line = "rvc-mqtt: lost the broker at " + relay->address() +
                             " (no acknowledgement within 10 s); connecting again\n";
    ASSERT_TRUE(eventually([&] { return program.err().find(line) != std::string::npos; }, 20s))
        << program.err();
    EXPECT_EQ(program.err(), line);
    // The will of the connection given up said 'offline'; the next says 'online'.
    TestClient late(broker->port(), "rvc/kit/availability");
    EXPECT_TRUE(late.waitForPayload(
        "rvc/kit/availability", [](const std::string& p) { return p == "online"; }, 10s))
        << program.err();
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().wait(10s), 128 + SIGTERM) << program.err();
    EXPECT_TRUE(late.waitForPayload(
        "rvc/kit/availability", [](const std::string& p) { return p == "offline"; }, 5s));
}

TEST_F(RvcMqttConnection, ABrokerThatNeverAnswersIsToldAsSuchAndTriedAgain) {
    relay->silence();
    MqttProgram program(folder, "rvc-mqtt", {"--broker", relay->address(), "--id", "kit"});
    const std::string line = "rvc-mqtt: cannot reach the broker at " + relay->address() +
                             ": the broker accepted the connection and did not answer within 10 "
                             "s; trying again\n";
    ASSERT_TRUE(eventually([&] { return program.err().find(line) != std::string::npos; }, 20s))
        << program.err();
    relay->restore();
    EXPECT_TRUE(program.waitForOutput("on the broker", 20s)) << program.err();
    EXPECT_EQ(program.err(), line);
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().wait(10s), 128 + SIGTERM) << program.err();
}

// While the broker's acknowledgements wait, one map is unacknowledged and
// the newer ones are turned away; the newest goes once they come.
TEST_F(RvcMqttConnection, OnlyTheNewestMapWaitsAndItGoesOutOnceTheBrokerDrains) {
    const auto program = start("rvc-mqtt", {"--map-period", "1"});
    watcher->publish("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes("cleaning"));
    relay->holdAcknowledgements(true);
    // The first map after the hold goes out, and its acknowledgement waits.
    watcher->forget();
    ASSERT_TRUE(watcher->waitFor(
        [](const TestClient::Message& m) { return m.topic == "rvc/kit/map"; }, 5s));
    watcher->forget();
    watcher->send("rvc/kit/command", "stop");
    ASSERT_TRUE(stateBecomes("idle"));
    // The robot cleaned on for a while and then stopped: maps to tell, none may go.
    std::this_thread::sleep_for(3s);
    std::size_t maps = 0;
    for (const auto& m : watcher->messages()) {
        maps += m.topic == "rvc/kit/map" ? 1U : 0U;
    }
    EXPECT_EQ(maps, 0U) << "a map went while one was unacknowledged";
    relay->holdAcknowledgements(false);
    TestClient::Message newest;
    ASSERT_TRUE(watcher->waitFor(
        [](const TestClient::Message& m) { return m.topic == "rvc/kit/map"; }, 5s, &newest));
    // The final map after SIGTERM shows the room as it is: so did the newest.
    program->process().signal(SIGTERM);
    ASSERT_EQ(program->process().wait(10s), 128 + SIGTERM) << program->err();
    TestClient late(broker->port(), "rvc/kit/map");
    TestClient::Message last;
    ASSERT_TRUE(late.waitFor([](const TestClient::Message& m) { return m.retained; }, 5s, &last));
    EXPECT_EQ(newest.payload, last.payload);
}

// The broker keeps the session 2 s: a command sent while the program is
// away longer is lost with it, and the state on the return says so.
TEST_F(RvcMqttConnection, ACommandSentWhileAwayLongerThanTheSessionIsDropped) {
    const auto program = start("rvc-mqtt", {"--session", "2"});
    watcher->publish("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes("cleaning"));
    relay->cut();
    ASSERT_TRUE(eventually(
        [&] { return program->err().find("lost the broker") != std::string::npos; }, 5s));
    // The broker ends the session 2 s after it noticed the loss.
    std::this_thread::sleep_for(5s);
    watcher->forget();
    watcher->publish("rvc/kit/command", "stop");
    relay->restore();
    ASSERT_TRUE(eventually(
        [&] {
            const std::string out = program->out();
            return out.find("on the broker") != out.rfind("on the broker");
        },
        15s));
    EXPECT_TRUE(stateBecomes("cleaning"));
    EXPECT_FALSE(stateBecomes("idle", 3s)) << "the stop outlived the session";
}

// A map is larger than the broker takes; every config is smaller.
TEST(RvcMqttRefusals, AMapTooLargeForTheBrokerIsToldOnce) {
    ScratchFolder folder;
    TestBroker broker(folder, {}, nullptr, "message_size_limit 1500\n");
    TestClient watcher(broker.port());
    MqttProgram program(folder, "rvc-mqtt",
                        {"--broker", broker.address(), "--id", "kit", "--map-period", "1"});
    const std::string line = "rvc-mqtt: the broker refused a message on rvc/kit/map: ";
    ASSERT_TRUE(eventually([&] { return program.err().find(line) != std::string::npos; }, 10s))
        << program.err();
    watcher.publish("rvc/kit/command", "start");
    ASSERT_TRUE(watcher.waitForPayload(
        "rvc/kit/state", [](const std::string& p) { return isState(p, "cleaning"); }, 5s));
    watcher.publish("rvc/kit/command", "stop");
    ASSERT_TRUE(watcher.waitForPayload(
        "rvc/kit/state", [](const std::string& p) { return isState(p, "idle"); }, 5s));
    EXPECT_EQ(lines(program.err()), 1U) << program.err();
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().wait(10s), 128 + SIGTERM) << program.err();
}

// A broker that takes none of a fleet's configs: a line for each kind of
// config, not one for each robot's.
TEST(RvcMqttRefusals, RefusalsOfAFleetAreToldOnceAKindOfTopic) {
    ScratchFolder folder;
    folder.write("acl", "topic readwrite rvc/#\ntopic readwrite homeassistant/status\n");
    folder.shareFiles();
    TestBroker broker(folder, {}, nullptr, "acl_file " + folder.file("acl") + "\n");
    TestClient watcher(broker.port());
    MqttProgram program(folder, "rvc-mqtt",
                        {"--broker", broker.address(), "--id", "kit", "--robots", "100"});
    ASSERT_TRUE(watcher.waitForPayload(
        "rvc/kit/availability", [](const std::string& p) { return p == "online"; }, 20s));
    watcher.send("rvc/kit-100/command", "start");
    EXPECT_TRUE(watcher.waitForPayload(
        "rvc/kit-100/state", [](const std::string& p) { return isState(p, "cleaning"); }, 5s));
    const std::string err = program.err();
    EXPECT_EQ(lines(err), 8U) << "the eight kinds of config, once each: " << err;
    EXPECT_NE(err.find("rvc-mqtt: the broker refused a message on "
                       "homeassistant/image/kit-1/map/config: Not authorized\n"),
              std::string::npos)
        << err;
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().wait(10s), 128 + SIGTERM) << program.err();
}

} // namespace
