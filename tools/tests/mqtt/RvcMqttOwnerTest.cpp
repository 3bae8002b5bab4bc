// SPDX-License-Identifier: MIT
// One rvc-mqtt serves an --id: the claims of two programs, whatever the
// broker keeps of them, a claim or an availability the broker refuses, the
// robots of an older program that a newer one does not serve, and a last
// will that lands on the topics of the program that holds the claim.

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

// A takes over from nobody; B takes over from A while A is away; the broker
// then restarts and keeps no claim; A comes back. The newer claim, B's, wins
// by what it says, not by which one the broker holds.
TEST_F(RvcMqttConnection, AfterTheBrokerLostTheClaimsTheOlderProgramStillYields) {
    const auto first = start("first");
    relay->cut();
    ASSERT_TRUE(
        eventually([&] { return first->err().find("lost the broker") != std::string::npos; }, 5s));
    MqttProgram second(folder, "second", {"--broker", broker->address(), "--id", "kit"});
    ASSERT_TRUE(second.waitForOutput("takes over --id kit from an earlier rvc-mqtt", connectTime))
        << second.out() << second.err();
    watcher.reset();
    broker->stop();
    broker->start(); // without persistence: no claim, no session
    ASSERT_TRUE(eventually(
        [&] {
            const std::string out = second.out();
            return out.find("on the broker") != out.rfind("on the broker");
        },
        15s))
        << second.err();
    relay->restore();
    EXPECT_EQ(first->process().wait(20s), 1) << first->err();
    EXPECT_NE(first->err().find("rvc-mqtt: another rvc-mqtt took over --id kit on the broker at " +
                                relay->address() + "\n"),
              std::string::npos)
        << first->err();
    // The second alone obeys, and is shown as it is.
    TestClient after(broker->port());
    after.send("rvc/kit/command", "start");
    EXPECT_TRUE(after.waitForPayload(
        "rvc/kit/state", [](const std::string& p) { return isState(p, "cleaning"); }, 5s));
    EXPECT_TRUE(second.process().isRunning());
    second.process().signal(SIGTERM);
    EXPECT_EQ(second.process().wait(10s), 128 + SIGTERM) << second.err();
}

TEST_F(RvcMqttConnection, AProgramThatEndsNormallyTakesItsClaimBack) {
    const auto first = start("first");
    first->process().signal(SIGTERM);
    ASSERT_EQ(first->process().wait(10s), 128 + SIGTERM) << first->err();
    const auto second = start("second");
    EXPECT_EQ(second->out().find("takes over"), std::string::npos) << second->out();
    second->process().signal(SIGTERM);
    EXPECT_EQ(second->process().wait(10s), 128 + SIGTERM) << second->err();
}

// The last will of a frozen older program comes 45 s after it stopped; any
// 'offline' on the availability is answered the same way.
TEST_F(RvcMqttOnABroker, AnOfflineLandingOnItsAvailabilityIsAnsweredWithOnline) {
    ASSERT_TRUE(watcher->waitForPayload(
        "rvc/kit/availability", [](const std::string& p) { return p == "online"; }, 5s));
    watcher->send("rvc/kit/availability", "offline");
    EXPECT_TRUE(watcher->waitForPayload(
        "rvc/kit/availability", [](const std::string& p) { return p == "online"; }, 5s));
    TestClient late(broker->port(), "rvc/kit/availability");
    EXPECT_TRUE(late.waitFor(
        [](const TestClient::Message& m) { return m.retained && m.payload == "online"; }, 5s));
}

TEST(RvcMqttTakeOver, ASmallerFleetTakesAwayTheRobotsItDoesNotServe) {
    ScratchFolder folder;
    TestBroker broker(folder);
    TestClient watcher(broker.port());
    MqttProgram first(folder, "first",
                      {"--broker", broker.address(), "--id", "kit", "--robots", "3"});
    ASSERT_TRUE(first.waitForOutput("on the broker", connectTime)) << first.err();
    ASSERT_TRUE(watcher.waitForPayload(
        "rvc/kit/availability", [](const std::string& p) { return p == "online"; }, 10s));
    MqttProgram second(folder, "second", {"--broker", broker.address(), "--id", "kit"});
    EXPECT_EQ(first.process().wait(10s), 1) << first.err();
    ASSERT_TRUE(watcher.waitForPayload(
        "homeassistant/vacuum/kit-3/vacuum/config", [](const std::string& p) { return p.empty(); },
        10s));
    // What a Home Assistant that comes now finds: the robot served, no other.
    TestClient late(broker.port(), "homeassistant/#");
    ASSERT_TRUE(late.waitFor(
        [](const TestClient::Message& m) {
            return m.topic == "homeassistant/image/kit/map/config";
        },
        5s));
    for (const auto& m : late.messages()) {
        EXPECT_EQ(m.topic.find("/kit-"), std::string::npos) << m.topic << " is still retained";
    }
    TestClient states(broker.port(), "rvc/+/state");
    ASSERT_TRUE(states.waitFor(
        [](const TestClient::Message& m) { return m.topic == "rvc/kit/state"; }, 5s));
    for (const auto& m : states.messages()) {
        EXPECT_EQ(m.topic, "rvc/kit/state");
    }
    second.process().signal(SIGTERM);
    EXPECT_EQ(second.process().wait(10s), 128 + SIGTERM) << second.err();
}

struct RefusedTopic {
    const char* name;
    const char* acl;
    const char* line;
};

void PrintTo(const RefusedTopic& c, std::ostream* out) {
    *out << c.name;
}

class RvcMqttRefusedClaims : public ::testing::TestWithParam<RefusedTopic> {};

// Without its claim or its availability the program cannot serve the robots
// soundly: one line, status 1, whatever else the broker refuses.
TEST_P(RvcMqttRefusedClaims, EndTheProgramWithOneLine) {
    ScratchFolder folder;
    folder.write("acl", GetParam().acl);
    folder.shareFiles();
    TestBroker broker(folder, {}, nullptr, "acl_file " + folder.file("acl") + "\n");
    MqttProgram program(folder, "rvc-mqtt",
                        {"--broker", broker.address(), "--id", "kit", "--robots", "100"});
    EXPECT_EQ(program.process().wait(20s), 1) << program.err();
    EXPECT_EQ(program.err(), std::string("rvc-mqtt: the broker refused a message on ") +
                                 GetParam().line +
                                 ": Not authorized; rvc-mqtt cannot serve --id kit without it\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RvcMqttRefusedClaims,
    ::testing::Values(
        RefusedTopic{"Claim", "topic deny rvc/kit/owner\ntopic readwrite #\n", "rvc/kit/owner"},
        RefusedTopic{"Availability", "topic deny rvc/kit/availability\ntopic readwrite #\n",
                     "rvc/kit/availability"},
        RefusedTopic{"EveryPublish", "topic read #\n", "rvc/kit/owner"}),
    [](const ::testing::TestParamInfo<RefusedTopic>& info) { return info.param.name; });

// mosquitto grants a subscription its ACL does not let the client read, and
// then withholds every message: the program hears nothing of its own claim.
TEST(RvcMqttUnreadableTopics, AClaimNeverPassedBackEndsTheProgramWithOneLine) {
    ScratchFolder folder;
    folder.write("acl", "topic write #\ntopic read homeassistant/status\n");
    folder.shareFiles();
    TestBroker broker(folder, {}, nullptr, "acl_file " + folder.file("acl") + "\n");
    MqttProgram program(folder, "rvc-mqtt", {"--broker", broker.address(), "--id", "kit"});
    ASSERT_TRUE(program.waitForOutput("on the broker", connectTime)) << program.err();
    EXPECT_EQ(program.process().wait(20s), 1) << program.err();
    EXPECT_EQ(program.err(), "rvc-mqtt: the broker at " + broker.address() +
                                 " did not pass the claim on rvc/kit/owner back within 10 s: "
                                 "rvc-mqtt may not read its topics there\n");
}

} // namespace
