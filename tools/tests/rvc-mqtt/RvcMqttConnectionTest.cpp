// rvc-mqtt's connection against a mosquitto broker of each test's own: what
// survives a short absence, what a retained command does, how two programs
// with one --id part, how often it tries again and what it publishes.

#include "BrokerRelay.h"
#include "Eventually.h"
#include "MqttTestSupport.h"
#include "RvcMqttFixture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

constexpr auto connectTime = RvcMqttOnABroker::connectTime;

// How long a command may take to show while the program announces a fleet:
// about 15 ms here, 60 ms under ThreadSanitizer, and up to 300 ms there with
// other sanitized fleets beside it; the bounds leave room for a loaded machine.
#if defined(__SANITIZE_THREAD__)
constexpr double commandDuringAnnouncementMs = 1000.0;
#else
constexpr double commandDuringAnnouncementMs = 250.0;
#endif

TEST_F(RvcMqttConnection, ARetainedCommandIsIgnoredWithALineBeforeAndAfterTheStart) {
    watcher->publish("rvc/kit/command", "start", true);
    const auto program = start("rvc-mqtt");
    ASSERT_TRUE(eventually([&] { return lines(program->err()) == 1; }, 5s)) << program->err();
    watcher->publish("rvc/kit/power/set", "ON", true);
    ASSERT_TRUE(eventually([&] { return lines(program->err()) == 2; }, 5s)) << program->err();
    EXPECT_EQ(program->err(), "rvc-mqtt: rvc/kit/command: ignored a retained command\n"
                              "rvc-mqtt: rvc/kit/power/set: ignored a retained command\n");
    // Every new subscription gets the retained command again: still ignored,
    // and summed up with the others on its topic within 10 s.
    relay->cut();
    relay->restore();
    ASSERT_TRUE(eventually([&] { return lines(program->err()) >= 5; }, 15s)) << program->err();
    for (const char* topic : {"rvc/kit/command", "rvc/kit/power/set"}) {
        EXPECT_NE(program->err().find("rvc-mqtt: " + std::string(topic) +
                                      ": ignored 1 more retained command in the last 10 s\n"),
                  std::string::npos)
            << program->err();
    }
    EXPECT_TRUE(isState(watcher->latest("rvc/kit/state"), "docked"));
    watcher->forget();
    watcher->publish("rvc/kit/command", "start");
    EXPECT_TRUE(stateBecomes("cleaning"));
}

// A flood of retained commands costs a line and a summary, as bad ones do;
// a command sent meanwhile is obeyed.
TEST_F(RvcMqttConnection, AFloodOfRetainedCommandsIsSummedUp) {
    const auto program = start("rvc-mqtt");
    constexpr int flood = 500;
    for (int i = 0; i < flood; ++i) {
        watcher->publish("rvc/kit/command", "start", true);
    }
    watcher->publish("rvc/kit/command", "", true);
    EXPECT_TRUE(isState(watcher->latest("rvc/kit/state"), "docked"));
    watcher->send("rvc/kit/command", "start");
    EXPECT_TRUE(stateBecomes("cleaning"));
    ASSERT_TRUE(eventually([&] { return lines(program->err()) >= 2; }, 15s)) << program->err();
    EXPECT_EQ(program->err(), "rvc-mqtt: rvc/kit/command: ignored a retained command\n"
                              "rvc-mqtt: rvc/kit/command: ignored " +
                                  std::to_string(flood) +
                                  " more retained commands in the last 10 s\n");
}

// The client id is nobody's to guess from what the program publishes: a
// client that connects with the id the claim suggests takes nothing from it.
// A broker that ends the session because another client took it over is
// told in one line, and the program ends rather than take the session back
// and forth, losing every command.
TEST_F(RvcMqttConnection, AClientIdNobodyCanGuessAndASessionTakenOverEndsTheProgram) {
    const auto program = start("rvc-mqtt");
    const std::string log = broker->log();
    std::smatch found;
    ASSERT_TRUE(std::regex_search(log, found, std::regex("as (rvc-mqtt-[^ ]+) \\(p5"))) << log;
    const std::string unique = found[1].str().substr(std::string("rvc-mqtt-").size());
    for (const TestClient::Message& m : watcher->messages()) {
        EXPECT_EQ(m.payload.find(unique), std::string::npos) << m.topic;
    }
    // The id that the claim's instance ("host pid N") would suggest.
    const std::string instance = json::parse(watcher->latest("rvc/kit/owner"))["instance"];
    {
        const TestClient guess(broker->port(), "x",
                               "rvc-mqtt-kit-" + instance.substr(instance.rfind(' ') + 1));
    }
    watcher->send("rvc/kit/command", "start");
    EXPECT_TRUE(stateBecomes("cleaning"));
    EXPECT_EQ(program->err(), "");
#if defined(__SANITIZE_THREAD__)
    // libmosquitto 2.0.11 unlocks a mutex it never locked when a broker's
    // DISCONNECT comes (eclipse-mosquitto/mosquitto#2245), which
    // ThreadSanitizer reports in the program.
    GTEST_SKIP() << "a broker's DISCONNECT trips libmosquitto 2.0.11 under ThreadSanitizer";
#endif
    relay->takeOverSessions();
    EXPECT_EQ(program->process().wait(10s), 1) << program->err();
    EXPECT_EQ(program->err(), "rvc-mqtt: the connection to the broker at " + relay->address() +
                                  " failed: another client took over the session (it connected "
                                  "with this program's client id)\n");
}

TEST_F(RvcMqttConnection, ACommandSentWhileTheProgramIsAwayArrivesOnItsReturn) {
    const auto program = start("rvc-mqtt");
    watcher->publish("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes("cleaning"));
    relay->cut();
    ASSERT_TRUE(eventually(
        [&] { return program->err().find("lost the broker") != std::string::npos; }, 5s));
    // The broker notices the loss when the relay closes its side.
    std::this_thread::sleep_for(200ms);
    watcher->forget();
    watcher->publish("rvc/kit/command", "stop");
    relay->restore();
    EXPECT_TRUE(stateBecomes("idle", 15s)) << program->err();
}

TEST_F(RvcMqttConnection, AttemptsStayAtMostEightSecondsApartAndTheReturnIsSeenWithinThem) {
    const auto program = start("rvc-mqtt");
    const auto lost = Clock::now();
    relay->cut();
    std::this_thread::sleep_for(32s);
    relay->restore();
    const auto back = Clock::now();
    const auto connections = [&] {
        const std::string out = program->out();
        std::size_t count = 0;
        for (std::size_t at = out.find("on the broker"); at != std::string::npos;
             at = out.find("on the broker", at + 1)) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(eventually([&] { return connections() == 2; }, 12s)) << program->err();
    const double returnSeconds = std::chrono::duration<double>(Clock::now() - back).count();
    EXPECT_LE(returnSeconds, 9.0);
    const auto attempts = relay->refused();
    ASSERT_GE(attempts.size(), 5U) << "1, 2, 4, 8, 8, ... s apart";
    // The first after 1 s, then twice as long each time up to 8 s. A timer
    // never fires early; a busy machine may make it late.
    constexpr std::array<double, 5> backOff{1, 2, 4, 8, 8};
    auto previous = lost;
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        const double gap = std::chrono::duration<double>(attempts[i] - previous).count();
        const double expected = backOff[std::min(i, backOff.size() - 1)];
        EXPECT_GE(gap, expected - 0.05) << "before attempt " << i + 1;
        EXPECT_LE(gap, expected + 1.0) << "before attempt " << i + 1;
        previous = attempts[i];
    }
    // A good connection starts the back-off again from its first step: the
    // next outage is tried again after about 1 s, not 8 s.
    const auto cut = Clock::now();
    relay->cut();
    ASSERT_TRUE(eventually([&] { return relay->refused().size() > attempts.size(); }, 12s));
    const double retrySeconds =
        std::chrono::duration<double>(relay->refused()[attempts.size()] - cut).count();
    EXPECT_GE(retrySeconds, 0.95);
    EXPECT_LE(retrySeconds, 2.0);
}

TEST_F(RvcMqttConnection, ACleaningRobotTellsItsStateAtLeastEveryFiveSeconds) {
    // One cell: nothing changes while the robot cleans it.
    folder.write("cell.txt", "#####\n#^..#\n#...#\n#####\n");
    const auto program = start("rvc-mqtt", {"--map", folder.file("cell.txt")});
    watcher->publish("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes("cleaning"));
    watcher->forget();
    std::this_thread::sleep_for(16s);
    std::vector<Clock::time_point> states;
    for (const auto& m : watcher->messages()) {
        if (m.topic == "rvc/kit/state") {
            EXPECT_TRUE(isState(m.payload, "cleaning")) << m.payload;
            states.push_back(m.at);
        }
    }
    ASSERT_GE(states.size(), 3U);
    for (std::size_t i = 1; i < states.size(); ++i) {
        EXPECT_LE(std::chrono::duration<double>(states[i] - states[i - 1]).count(), 5.5);
    }
}

TEST_F(RvcMqttConnection, ASecondProgramWithTheSameIdTakesOverAndTheFirstEnds) {
    const auto first = start("first");
    watcher->publish("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes("cleaning"));
    const auto second = start("second");
    EXPECT_EQ(first->process().wait(10s), 1);
    EXPECT_EQ(first->err(), "rvc-mqtt: another rvc-mqtt took over --id kit on the broker at " +
                                relay->address() + "\n");
    EXPECT_NE(second->out().find("takes over --id kit from an earlier rvc-mqtt"), std::string::npos)
        << second->out();
    // The first leaves the topics to the second: no 'offline', and the
    // second's robot alone obeys.
    TestClient late(broker->port(), "rvc/kit/availability");
    EXPECT_TRUE(late.waitFor(
        [](const TestClient::Message& m) { return m.retained && m.payload == "online"; }, 5s));
    EXPECT_FALSE(
        late.waitFor([](const TestClient::Message& m) { return m.payload != "online"; }, 1s));
    watcher->forget();
    watcher->publish("rvc/kit/command", "start");
    EXPECT_TRUE(stateBecomes("cleaning"));
    EXPECT_TRUE(second->process().isRunning());
    second->process().signal(SIGTERM);
    EXPECT_EQ(second->process().wait(10s), 128 + SIGTERM) << second->err();
    EXPECT_EQ(second->err(), "");
}

// 200 robots, several birth messages of Home Assistant at once, and a
// command right after them.
TEST_F(RvcMqttFleetOnABroker,
       BirthMessagesDuringAnAnnouncementMakeExactlyOneMoreAndACommandStillActsAtOnce) {
    const auto started = startOnline(folder, broker, watcher, "fleet", "f", 200, 20s);
    ASSERT_TRUE(started);
    MqttProgram& program = *started;
    // Past the gap after the first announcement: the first birth message
    // starts one at once, and those behind it find it under way.
    std::this_thread::sleep_for(6s);
    watcher.forget();
    for (int i = 0; i < 10; ++i) {
        watcher.publish("homeassistant/status", "online");
    }
    const auto sent = Clock::now();
    watcher.publish("rvc/f-200/command", "start");
    TestClient::Message cleaning;
    ASSERT_TRUE(watcher.waitFor(
        [](const TestClient::Message& m) {
            return m.topic == "rvc/f-200/state" && isState(m.payload, "cleaning");
        },
        5s, &cleaning));
    const double tookMs = std::chrono::duration<double, std::milli>(cleaning.at - sent).count();
    EXPECT_LE(tookMs, commandDuringAnnouncementMs);
    const std::string lastConfig = "homeassistant/image/f-200/map/config";
    const auto configsSeen = [&] {
        std::size_t seen = 0;
        for (const auto& m : watcher.messages()) {
            seen += m.topic == lastConfig ? 1U : 0U;
        }
        return seen;
    };
    // The first announcement, and the one more that the others asked for.
    ASSERT_TRUE(eventually([&] { return configsSeen() >= 2; }, 30s));
    std::this_thread::sleep_for(7s); // longer than the gap between announcements
    std::size_t configs = 0;
    std::size_t maps = 0;
    TestClient::Message lastOne;
    for (const auto& m : watcher.messages()) {
        if (m.topic == lastConfig) {
            ++configs;
            lastOne = m;
        }
        maps += m.topic == "rvc/f-1/map" ? 1U : 0U;
    }
    EXPECT_LT(cleaning.at, lastOne.at) << "the command did not wait for the announcement";
    EXPECT_EQ(configs, 2U) << "announcements coalesce";
    EXPECT_EQ(maps, 0U) << "maps are retained: not sent again";
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().wait(30s), 128 + SIGTERM) << program.err();
}

// Birth messages 20 times a second for 8 s: an announcement at most every
// few seconds, however many ask for one.
TEST(RvcMqttFleet, AStormOfBirthMessagesMakesAnAnnouncementAtMostEveryFewSeconds) {
    ScratchFolder folder;
    TestBroker broker(folder);
    TestClient watcher(broker.port(), "homeassistant/#");
    MqttProgram program(folder, "fleet",
                        {"--broker", broker.address(), "--robots", "200", "--id", "f"});
    const std::string lastConfig = "homeassistant/image/f-200/map/config";
    ASSERT_TRUE(
        watcher.waitFor([&](const TestClient::Message& m) { return m.topic == lastConfig; }, 30s))
        << program.err();
    watcher.forget();
    const auto begin = Clock::now();
    while (Clock::now() < begin + 8s) {
        watcher.publish("homeassistant/status", "online");
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(7s); // the one waiting, and the gap after it
    std::size_t configs = 0;
    for (const auto& m : watcher.messages()) {
        configs += m.topic == lastConfig ? 1U : 0U;
    }
    // 15 s at one announcement every 5 s at most.
    EXPECT_GE(configs, 2U);
    EXPECT_LE(configs, 4U);
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().wait(30s), 128 + SIGTERM) << program.err();
}

// Descriptors taken before rvc-mqtt starts, as many as leave it just enough
// for its robot but none for the broker's socket: it ends with one line, as
// for any failure that trying again cannot mend.
TEST(RvcMqttDescriptors, NoneLeftForTheBrokersSocketEndsTheProgram) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's runtime in the program needs descriptors of its own (for
    // its reports and, under AddressSanitizer, its leak check at the exit), so
    // a program short of them may not end.
    GTEST_SKIP() << "a sanitizer's runtime needs the descriptors this test takes away";
#endif
    ScratchFolder folder;
    TestBroker broker(folder);
    constexpr int limit = 200;
    const auto run = [&](int taken) {
        const std::string name = "taken-" + std::to_string(taken);
        const std::string script = "ulimit -n " + std::to_string(limit) + " && for ((d = 3; d < " +
                                   std::to_string(3 + taken) +
                                   "; d++)); do eval \"exec $d</dev/null\"; done && exec \"$0\" "
                                   "--broker " +
                                   broker.address() + " --id kit";
        ChildProcess program({"bash", "-c", script, rvcMqttProgram()}, folder.file(name + ".out"),
                             folder.file(name + ".err"));
        const int status = program.wait(20s);
        return std::make_pair(status, folder.read(name + ".err"));
    };
    // From many taken down: the first run that gets past setting itself up.
    for (int taken = limit - 8; taken > 0; --taken) {
        const auto [status, err] = run(taken);
        if (err.find("connection to the broker") == std::string::npos && status == 1) {
            continue; // it could not set itself up
        }
        EXPECT_EQ(status, 1) << err;
        EXPECT_EQ(err, "rvc-mqtt: the connection to the broker at " + broker.address() +
                           " failed: Too many open files\n");
        return;
    }
    FAIL() << "no run got past setting itself up";
}

// A broker that does not let rvc-mqtt announce its robots: each refusal is
// told once, and the rest goes on. (mosquitto grants every subscription and
// withholds what its ACL denies, so a refused subscription is not seen here.)
TEST(RvcMqttRefusals, RefusedMessagesAreToldOnceATopic) {
    ScratchFolder folder;
    folder.write("acl", "topic readwrite rvc/kit/#\ntopic readwrite homeassistant/status\n");
    folder.shareFiles();
    TestBroker broker(folder, {}, nullptr, "acl_file " + folder.file("acl") + "\n");
    TestClient watcher(broker.port());
    MqttProgram program(folder, "rvc-mqtt", {"--broker", broker.address(), "--id", "kit"});
    ASSERT_TRUE(program.waitForOutput("on the broker", connectTime)) << program.err();
    const std::vector<std::string> expected = {
        "rvc-mqtt: the broker refused a message on homeassistant/vacuum/kit/vacuum/config: Not "
        "authorized",
        "rvc-mqtt: the broker refused a message on homeassistant/image/kit/map/config: Not "
        "authorized"};
    ASSERT_TRUE(eventually(
        [&] {
            return std::all_of(expected.begin(), expected.end(), [&](const std::string& line) {
                return program.err().find(line + "\n") != std::string::npos;
            });
        },
        5s))
        << program.err();
    watcher.publish("homeassistant/status", "online");
    watcher.publish("rvc/kit/command", "start");
    EXPECT_TRUE(watcher.waitForPayload(
        "rvc/kit/state", [](const std::string& p) { return isState(p, "cleaning"); }, 5s));
    const std::string err = program.err();
    EXPECT_EQ(lines(err), 8U) << "the eight configs, once each: " << err;
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().wait(10s), 128 + SIGTERM) << program.err();
}

} // namespace
