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
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr auto connectTime = RvcMqttOnABroker::connectTime;

// A claim as anyone who may publish on the broker can make one. "!" comes
// before every host name: of the same number, this program's claim wins.
std::string forged(std::int64_t number, const std::string& instance, long long robots,
                   const std::string& prefix = "homeassistant") {
    return nlohmann::json{{"claim", number},
                          {"fresh", false},
                          {"instance", instance},
                          {"robots", robots},
                          {"prefix", prefix}}
        .dump();
}

std::size_t residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoul(line.substr(6));
        }
    }
    return 0;
}

std::size_t emptyRetainedConfigs(const TestClient& client) {
    std::size_t count = 0;
    for (const TestClient::Message& m : client.messages()) {
        if (m.payload.empty() && m.topic.rfind("homeassistant/", 0) == 0) {
            ++count;
        }
    }
    return count;
}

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
    // The robots are shown as served: the program that yielded took its
    // claim back and said 'offline', and the one serving answered both.
    TestClient late(broker->port(), "rvc/kit/#");
    EXPECT_TRUE(eventually(
        [&] {
            return late.latest("rvc/kit/availability") == "online" &&
                   late.latest("rvc/kit/owner").find("\"fresh\":false") != std::string::npos;
        },
        10s))
        << late.latest("rvc/kit/availability") << " " << late.latest("rvc/kit/owner");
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

// A claim is input from the network: one that says it is newer makes the
// program yield, which leaves its robots shown as not served.
TEST_F(RvcMqttOnABroker, AForgedWinningClaimLeavesTheRobotsShownAsNotServed) {
    watcher->send("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "cleaning"); }));
    watcher->publish("rvc/kit/owner", forged(1000, "~ forger", 1), true);
    EXPECT_EQ(program->process().wait(10s), 1) << program->err();
    TestClient late(broker->port(), "rvc/kit/#");
    EXPECT_TRUE(late.waitFor(
        [](const TestClient::Message& m) {
            return m.topic == "rvc/kit/availability" && m.retained && m.payload == "offline";
        },
        5s));
    EXPECT_EQ(late.latest("rvc/kit/owner"), "") << "the claim is taken back";
}

// No clock decides: the start a claim of an earlier program gave, however
// far ahead, is no claim, and a program that comes takes over.
TEST_F(RvcMqttConnection, AClaimThatTrustsAClockAheadDecidesNothing) {
    watcher->publish("rvc/kit/owner",
                     R"({"instance":"ahead pid 1","prefix":"homeassistant","robots":1,)"
                     R"("started":9000000000000000})",
                     true);
    const auto program = start("rvc-mqtt");
    watcher->send("rvc/kit/command", "start");
    EXPECT_TRUE(stateBecomes("cleaning")) << program->err();
    EXPECT_TRUE(program->process().isRunning());
}

// Claims that name too many robots, or another prefix, or one that matches
// every topic, take away no more than this program's own robots could be.
TEST_F(RvcMqttOnABroker, AClaimsFieldsAreBoundedAndOnlyTheProgramsOwnTopicsErased) {
    const std::string someoneElses = "other/vacuum/kit-2/vacuum/config";
    watcher->publish(someoneElses, "{}", true);
    watcher->forget();
    watcher->publish("rvc/kit/owner", forged(1, "! huge", 2147483647), false);
    watcher->publish("rvc/kit/owner", forged(1, "! other", 3, "other"), false);
    watcher->publish("rvc/kit/owner", forged(1, "! every", 2, "#"), false);
    watcher->send("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "cleaning"); }));
    std::this_thread::sleep_for(6s); // past a round of removals
    for (const TestClient::Message& m : watcher->messages()) {
        if (m.payload.empty()) {
            EXPECT_EQ(m.topic.rfind("homeassistant/", 0) == 0 || m.topic.rfind("rvc/kit-", 0) == 0,
                      true)
                << m.topic;
            EXPECT_TRUE(m.topic.find("/kit-1/") != std::string::npos ||
                        m.topic.find("/kit-2/") != std::string::npos ||
                        m.topic.find("/kit-3/") != std::string::npos ||
                        m.topic.rfind("rvc/kit-", 0) == 0)
                << m.topic;
        }
    }
    EXPECT_LE(emptyRetainedConfigs(*watcher), 3U * 16U);
    TestClient late(broker->port(), "other/#");
    EXPECT_TRUE(late.waitForPayload(
        someoneElses, [](const std::string& p) { return p == "{}"; }, 5s));
    EXPECT_EQ(program->err(), "rvc-mqtt: rvc/kit/owner: ignored what is no claim (" +
                                  forged(1, "! huge", 2147483647) +
                                  "), and ignores any more without a line\n");
}

// Two forged claims alternating 90 times a second for 5 s against a fleet:
// a publish each and a round of removals every 5 s, memory flat, and a
// command obeyed meanwhile.
TEST_F(RvcMqttFleetOnABroker, AStreamOfForgedClaimsCostsBoundedWorkAndCommandsAreStillObeyed) {
    const auto started = startOnline(folder, broker, watcher, "rvc-mqtt", "kit", 20, 10s);
    ASSERT_TRUE(started);
    MqttProgram& program = *started;
    const std::size_t before = residentKilobytes(program.process().pid());
    watcher.forget();
    const auto until = std::chrono::steady_clock::now() + 5s;
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        watcher.publish("rvc/kit/owner", forged(1, i % 2 == 0 ? "! a" : "! b", 100 - i % 2));
        if (i == 200) {
            watcher.publish("rvc/kit-7/command", "start");
        }
        std::this_thread::sleep_for(11ms);
    }
    EXPECT_TRUE(watcher.waitForPayload(
        "rvc/kit-7/state", [](const std::string& p) { return isState(p, "cleaning"); }, 5s));
    std::this_thread::sleep_for(1s);
    // 80 robots of the larger claim that this one does not serve, 8 topics
    // each, in at most 3 rounds (at 0, 5 and 10 s).
    EXPECT_LE(emptyRetainedConfigs(watcher), 3U * 80U * 8U);
    EXPECT_LE(residentKilobytes(program.process().pid()), before + 20U * 1024U);
    EXPECT_TRUE(program.process().isRunning());
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().wait(20s), 128 + SIGTERM) << program.err();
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

TEST_F(RvcMqttFleetOnABroker, ASmallerFleetTakesAwayTheRobotsItDoesNotServe) {
    const auto started = startOnline(folder, broker, watcher, "first", "kit", 3, 10s);
    ASSERT_TRUE(started);
    MqttProgram& first = *started;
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
