// rvc-mqtt as Home Assistant meets it on a broker of the test's own: the
// configs of both discovery forms and the robot they drive, the map's
// pace, forgetting a fleet, and what the program refuses at its start.

#include "DiscoveryConfig.h"
#include "Eventually.h"
#include "MqttTestSupport.h"
#include "RobotTopics.h"
#include "RvcMqttFixture.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using nlohmann::json;
using Form = DiscoveryConfig::Form;

// The form's name in the test lists.
inline void PrintTo(DiscoveryConfig::Form form, std::ostream* out) {
    *out << (form == DiscoveryConfig::Form::entity ? "entity" : "device");
}

namespace {

// What a client that subscribes to everything now gets as retained: the
// broker sends those before the echo of the client's own marker.
std::vector<TestClient::Message> retainedMessages(int port) {
    // A fresh connection is what makes the list complete: a broker delivers what it has retained
    // when a subscription is made, with the retain flag set.
    TestClient client(port);
    client.send("rvc-test/marker", "marker");
    std::vector<TestClient::Message> retained = client.messages();
    // The marker comes back to its sender as an ordinary message without the retain flag, so this
    // drops it along with whatever else arrived live during the call.
    retained.erase(std::remove_if(retained.begin(), retained.end(),
                                  [](const TestClient::Message& m) { return !m.retained; }),
                   retained.end());
    return retained;
}

// Each topic is followed by one space, and callers rely on it: a search for "rvc/kit-1/command "
// cannot match the start of a longer topic, one leftover reads "rvc/other/state ", and no messages
// give "".
std::string topicsOf(const std::vector<TestClient::Message>& messages) {
    std::string list;
    for (const TestClient::Message& m : messages) {
        list += m.topic + " ";
    }
    return list;
}

// Whether the process has blocked `signal` (its signal descriptor takes it
// from there on), read from /proc.
bool blocksSignal(pid_t pid, int signal) {
    // If the process has already gone, the file does not open, the loop reads nothing and the
    // answer is false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigBlk:", 0) == 0) {
            // SigBlk is a hexadecimal mask. substr(7) drops "SigBlk:", and stoull skips the tab
            // that follows.
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            // Signal n sits at bit n - 1: with SIGINT (2) and SIGTERM (15) blocked the mask is
            // 0x4002, and for SIGINT the shift by 1 leaves 0x2001, whose lowest bit is set.
            return ((mask >> static_cast<unsigned>(signal - 1)) & 1U) != 0;
        }
    }
    return false;
}

// Matches retained and live maps alike, so a caller that wants maps from after a certain moment
// must also compare their arrival time or wait after a send().
bool isMap(const TestClient::Message& m) {
    return m.topic == "rvc/kit/map";
}

// The waits of the broker tests: a state retained or sent before a command
// never passes for the command's effect.
TEST(TestClient, WaitsLookOnlyAtWhatArrivedAfterTheLastCommand) {
    ScratchFolder folder;
    TestBroker broker(folder);
    TestClient before(broker.port());
    before.publish("rvc/kit/state", R"({"state":"docked"})", true);
    before.send("rvc-test/marker", "stored"); // the broker has kept the state
    TestClient watcher(broker.port());
    const auto docked = [](const std::string& p) {
        return isState(p, "docked");
    };
    const auto idle = [](const std::string& p) {
        return isState(p, "idle");
    };
    // The watcher has sent nothing yet, so the retained state it received on subscribing counts
    // here.
    ASSERT_TRUE(watcher.waitForPayload("rvc/kit/state", docked, 5s)) << "the retained one";
    watcher.send("rvc/kit/command", "stop");
    // The same message that matched above must not match now, because send() has moved the start
    // of what waits look at. A pass always costs the full 200 ms.
    EXPECT_FALSE(watcher.waitForPayload("rvc/kit/state", docked, 200ms));
    // Sent by the other client, so the watcher's own starting point stays where its "stop" put it
    // and this state falls after it.
    before.publish("rvc/kit/state", R"({"state":"idle"})");
    EXPECT_TRUE(watcher.waitForPayload("rvc/kit/state", idle, 5s));
    // This client's subscription does not cover the command topic, so the echo that send() depends
    // on could not come back; it must throw instead.
    EXPECT_THROW(TestClient(broker.port(), "rvc/kit/state").send("rvc/kit/command", "stop"),
                 std::logic_error);
}

// Runs its tests once per discovery form. The form reaches the program through arguments(), and
// the tests read the same parameter to know which configs to expect.
class RvcMqttDiscoveryForms : public RvcMqttOnABroker, public ::testing::WithParamInterface<Form> {
protected:
    std::vector<std::string> arguments() const override {
        return {"--discovery", GetParam() == Form::device ? "device" : "entity"};
    }

    // The retained config of one entity, from either form.
    static json entity(const std::map<std::string, json>& configs, const char* platform,
                       const char* object) {
        // The device form has one config per robot with the entities under "cmps", keyed by
        // object, so the platform plays no part. A missing key makes at() throw, which fails the
        // test.
        if (GetParam() == Form::device) {
            return configs.at("homeassistant/device/kit/config").at("cmps").at(object);
        }
        // The entity form has a topic for each entity, for example
        // homeassistant/switch/kit/power/config.
        return configs.at(std::string("homeassistant/") + platform + "/kit/" + object + "/config");
    }
};

// One command and what it must lead to. State and power have to match in the same message, so
// "power ON" after "power OFF" is told apart by the power alone: both leave idle.
struct Step {
    const char* entity; // whose command topic: the vacuum's or the power switch's
    const char* payload;
    const char* state;
    const char* power;
};

// Each step leaves a state that differs from the one before it, so that
// only what follows the command can match.
const std::vector<Step> steps = {
    {"vacuum", "start", "cleaning", "ON"},
    {"vacuum", "pause", "paused", "ON"},
    {"vacuum", "start", "cleaning", "ON"},
    {"vacuum", "stop", "idle", "ON"},
    {"vacuum", "start", "cleaning", "ON"},
    {"power", "OFF", "idle", "OFF"},
    {"power", "ON", "idle", "ON"},
    {"vacuum", "start", "cleaning", "ON"},
    {"vacuum", "return_to_base", "idle", "ON"},
};

// The topics used to drive the robot are read from the retained configs rather than written out
// here, so a config that names a wrong topic fails even if the robot itself works.
TEST_P(RvcMqttDiscoveryForms, RetainTheirConfigsWhoseTopicsDriveTheRobot) {
    std::map<std::string, json> configs;
    for (const TestClient::Message& m : retainedMessages(broker->port())) {
        if (m.topic.rfind("homeassistant/", 0) == 0) {
            // With exceptions off, a payload that is not JSON becomes a discarded value. Its topic
            // still enters the map, so the comparison of topics below stays complete.
            configs[m.topic] = json::parse(m.payload, nullptr, false);
        }
    }
    std::set<std::string> topics;
    for (const auto& [topic, payload] :
         DiscoveryConfig::messages(RobotTopics("kit", "homeassistant", ""), "", GetParam())) {
        topics.insert(topic);
    }
    std::set<std::string> retained;
    for (const auto& config : configs) {
        retained.insert(config.first);
    }
    // Equality of the sets catches a missing config as well as a surplus one, such as a config of
    // the other form.
    ASSERT_EQ(retained, topics) << "exactly the configs of the form asked for";

    const json vacuum = entity(configs, "vacuum", "vacuum");
    const json power = entity(configs, "switch", "power");
    // The loop below waits on one topic for both state and power, which is valid only while the
    // two entities share it.
    ASSERT_EQ(vacuum.at("state_topic"), power.at("state_topic"));
    const std::string stateTopic = vacuum.at("state_topic");
    for (const Step& step : steps) {
        const json& config = std::string(step.entity) == "vacuum" ? vacuum : power;
        // send() rather than publish(): it moves the start of the wait below, so the state left by
        // the previous step cannot satisfy this one.
        watcher->send(config.at("command_topic").get<std::string>(), step.payload);
        EXPECT_TRUE(watcher->waitForPayload(
            stateTopic,
            [&](const std::string& p) { return isState(p, step.state) && hasPower(p, step.power); },
            3s))
            << step.payload << " should leave " << step.state << ", power " << step.power
            << "; the latest state is " << watcher->latest(stateTopic);
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, RvcMqttDiscoveryForms,
                         ::testing::Values(Form::entity, Form::device),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must differ within the suite.
                             return info.param == Form::entity ? "Entity" : "Device";
                         });

// A map period in seconds, and whether it is short enough for maps to appear while the test
// watches the robot clean.
struct MapCase {
    int period;
    bool mapsWhileCleaning;
};

// GoogleTest finds this by the argument's namespace; without it, the test lists would show the
// struct as raw bytes.
void PrintTo(const MapCase& c, std::ostream* out) {
    *out << "--map-period " << c.period;
}

class RvcMqttMapPeriod : public RvcMqttOnABroker, public ::testing::WithParamInterface<MapCase> {
protected:
    std::vector<std::string> arguments() const override {
        return {"--map-period", std::to_string(GetParam().period)};
    }
};

TEST_P(RvcMqttMapPeriod, WhileCleaningAMapComesAtMostOnceAPeriodAndTheFinalRoomAtOnce) {
    const auto period = std::chrono::seconds(GetParam().period);
    // Taken before the command, so the map already retained or published at the program's start is
    // not counted among those of the cleaning.
    const auto started = std::chrono::steady_clock::now();
    watcher->send("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "cleaning"); }));
    if (GetParam().mapsWhileCleaning) {
        // Three maps while the robot cleans, each a period after the one before.
        ASSERT_TRUE(eventually(
            [&] {
                const auto all = watcher->messages();
                // Three maps give two gaps to measure. At a period of 2 s they need about 6 s at
                // most, well inside the 15 s limit.
                return std::count_if(all.begin(), all.end(), [&](const TestClient::Message& m) {
                           return isMap(m) && m.at > started;
                       }) >= 3;
            },
            15s));
        std::vector<std::chrono::steady_clock::time_point> arrivals;
        for (const TestClient::Message& m : watcher->messages()) {
            if (isMap(m) && m.at > started) {
                arrivals.push_back(m.at);
            }
        }
        // Starts at 1 because the first map has no predecessor here. With a period of 2 s, each
        // gap must be at least 1.5 s.
        for (std::size_t i = 1; i < arrivals.size(); ++i) {
            // Delivery may bunch two maps a little; their publication cannot.
            EXPECT_GE(arrivals[i] - arrivals[i - 1], period - 500ms) << "map " << i;
        }
    } else {
        // The wait looks at what came after the "start" above. Its 4 s lie far inside the 60 s
        // period, so a map here would have broken the pace.
        EXPECT_FALSE(watcher->waitFor(isMap, 4s)) << "no map while cleaning within the period";
    }
    if (!GetParam().mapsWhileCleaning) {
        // Not a period after the last map, and yet the final room goes out.
        const std::string beforeCleaning = watcher->latest("rvc/kit/map");
        // Stopping ends the cleaning. A map within the next 3 s cannot be due to the 60 s period,
        // so it must be the final one sent out of turn.
        watcher->send("rvc/kit/command", "stop");
        TestClient::Message final;
        ASSERT_TRUE(watcher->waitFor(isMap, 3s, &final)) << "no final room";
        // A plain comparison inside EXPECT_TRUE keeps both map payloads out of the failure
        // message, where EXPECT_NE would print them.
        EXPECT_TRUE(final.payload != beforeCleaning) << "the final room is the room cleaned";
    }
}

INSTANTIATE_TEST_SUITE_P(Periods, RvcMqttMapPeriod,
                         ::testing::Values(MapCase{2, true}, MapCase{60, false}),
                         [](const ::testing::TestParamInfo<MapCase>& info) {
                             return "Seconds" + std::to_string(info.param.period);
                         });

// Two robots, run in both discovery forms and stopped, a careless client's
// retained command, and another program's robot that must stay.
TEST(RvcMqttForget, LeavesNothingRetainedUnderTheRobotsTopicsAndTheirPrefix) {
    ScratchFolder folder;
    TestBroker broker(folder);
    // Shared by the runs and by --forget, which must be given the same id and number of robots to
    // arrive at the same topics: kit-1 and kit-2.
    const std::vector<std::string> fleet{"--broker", broker.address(), "--id",
                                         "kit",      "--robots",       "2"};
    for (const char* form : {"entity", "device"}) {
        // Connected before the program starts, so it misses no announcement. In the second round
        // it also receives the maps retained from the first, which is why the wait below asks for
        // a map that is not retained; otherwise it would end before the program had announced
        // anything.
        TestClient watcher(broker.port());
        std::vector<std::string> line = fleet;
        line.insert(line.end(), {"--discovery", form});
        MqttProgram program(folder, form, line);
        // The maps go out last when the program announces its robots.
        ASSERT_TRUE(watcher.waitFor(
            [](const TestClient::Message& m) { return m.topic == "rvc/kit-2/map" && !m.retained; },
            10s))
            << program.err();
        program.process().signal(SIGTERM);
        // Waiting for the exit ensures that the next run, and later --forget, do not overlap with
        // a program still publishing.
        ASSERT_EQ(program.process().wait(10s), 128 + SIGTERM) << program.err();
    }
    TestClient careless(broker.port());
    careless.publish("rvc/kit-1/command", "start", true);
    careless.publish("rvc/other/state", R"({"state":"docked"})", true);
    // The echo shows that the broker has handled the two messages published before it on this
    // connection, so the listing below includes them.
    careless.send("rvc-test/marker", "marker");
    const std::string before = topicsOf(retainedMessages(broker.port()));
    // Proves that there is something to remove: configs of both forms, availability, state, map
    // and the stray command. Without this check the final comparison could pass on a broker that
    // had retained nothing.
    for (const char* topic :
         {"homeassistant/vacuum/kit-1/vacuum/config", "homeassistant/device/kit-2/config",
          "rvc/kit/availability", "rvc/kit-2/state", "rvc/kit-2/map", "rvc/kit-1/command"}) {
        ASSERT_NE(before.find(std::string(topic) + " "), std::string::npos) << topic << before;
    }

    std::vector<std::string> line = fleet;
    line.emplace_back("--forget");
    MqttProgram forget(folder, "forget", line);
    EXPECT_EQ(forget.process().wait(15s), 0) << forget.err();
    EXPECT_EQ(forget.out(),
              "rvc-mqtt: removed the retained messages of 2 robots from the broker at " +
                  broker.address() + "\n");
    EXPECT_EQ(forget.err(), "");
    // Exactly one topic may remain, the other program's. The markers were sent without the retain
    // flag and so leave no trace.
    EXPECT_EQ(topicsOf(retainedMessages(broker.port())), "rvc/other/state ");
}

// Many robots go in batches, each acknowledged: every batch is cleared.
TEST(RvcMqttForget, ClearsAFleetOfManyBatches) {
    ScratchFolder folder;
    TestBroker broker(folder);
    TestClient fleet(broker.port());
    constexpr int robots = 250;
    // Counts from 1 because the ids run from kit-1 to kit-250, as --robots numbers them.
    for (int i = 1; i <= robots; ++i) {
        const std::string id = "kit-" + std::to_string(i);
        fleet.publish("rvc/" + id + "/map", "<svg/>", true);
        fleet.publish("homeassistant/device/" + id + "/config", "{}", true);
    }
    fleet.send("rvc-test/marker", "marker");
    // Two messages for each robot make 500. Checking this first means that the empty list at the
    // end is the work of --forget.
    ASSERT_EQ(retainedMessages(broker.port()).size(), 2U * robots);
    MqttProgram forget(folder, "forget",
                       {"--broker", broker.address(), "--id", "kit", "--robots",
                        std::to_string(robots), "--forget"});
    EXPECT_EQ(forget.process().wait(30s), 0) << forget.err();
    EXPECT_EQ(topicsOf(retainedMessages(broker.port())), "");
}

TEST(RvcMqttForget, WithoutABrokerEndsWithOneLineWithinItsBound) {
    ScratchFolder folder;
    TestBroker broker(folder);
    // The address is kept from a broker that really ran and is then stopped, so nothing answers on
    // that port.
    const std::string address = broker.address();
    broker.stop();
    // Both programs start before either is waited for, so the long wait of this one runs alongside
    // the check of the other.
    MqttProgram unanswered(folder, "unanswered", {"--broker", address, "--forget"});
    MqttProgram interrupted(folder, "interrupted", {"--broker", address, "--forget"});
    // A SIGINT that came before the program had blocked it would kill the process by default,
    // without the line and the exit status expected below.
    ASSERT_TRUE(eventually([&] { return blocksSignal(interrupted.process().pid(), SIGINT); }, 5s))
        << "the program did not get to take its signals";
    interrupted.process().signal(SIGINT);
    // The 5 s are shorter than the program's own bound of 10 s, so the signal must end the
    // attempt, not the bound running out. The status is 128 + 2 = 130.
    EXPECT_EQ(interrupted.process().wait(5s), 128 + SIGINT);
    EXPECT_EQ(unanswered.process().wait(20s), 1);
    // rfind with position 0 tests for a prefix. The reason after the colon is left open.
    EXPECT_EQ(unanswered.err().rfind(
                  "rvc-mqtt: cannot reach the broker at " + address + " within 10 s: ", 0),
              0U)
        << unanswered.err();
    for (MqttProgram* program : {&unanswered, &interrupted}) {
        const std::string err = program->err();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(program->out(), "");
    }
}

struct HostilePrefix {
    const char* name;
    std::string prefix;
};

// Prints the name and not the prefix, which may be 70000 bytes long or hold control characters.
void PrintTo(const HostilePrefix& c, std::ostream* out) {
    *out << c.name;
}

class RvcMqttHostilePrefixes : public ::testing::TestWithParam<HostilePrefix> {};

// Refused before anything is published: one short line, nothing raw.
TEST_P(RvcMqttHostilePrefixes, AreRefusedAtTheStartWithOneShortEscapedLine) {
    ScratchFolder folder;
    MqttProgram program(folder, "rvc-mqtt",
                        {"--broker", "127.0.0.1:9", "--discovery-prefix", GetParam().prefix});
    // Status 2 marks a refused option, while a failure such as an unreachable broker ends with 1.
    // No broker is started, as the refusal must come before a connection matters.
    EXPECT_EQ(program.process().wait(5s), 2);
    const std::string err = program.err();
    EXPECT_EQ(err.rfind("rvc-mqtt: option '--discovery-prefix' wants up to 128 bytes of text", 0),
              0U)
        << err;
    // Matters for the 70000-byte prefix: the line may quote a part of it at most.
    EXPECT_LT(err.size(), 300U);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The range stops before the closing newline, itself below 0x20. Bytes such as 0xFF fail
    // whether char is signed (negative, below 0x20) or unsigned (255, above 0x7E).
    EXPECT_TRUE(std::all_of(err.begin(), err.end() - 1, [](char c) {
        return c >= 0x20 && c < 0x7F;
    })) << err;
    EXPECT_EQ(program.out(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, RvcMqttHostilePrefixes,
                         ::testing::Values(HostilePrefix{"Huge", std::string(70000, 'h')},
                                           HostilePrefix{"InvalidUtf8", "ha\xff\xfe"},
                                           HostilePrefix{"ControlCharacters", "ha\x01\x1b[2J"},
                                           HostilePrefix{"MultiLevelWildcard", "ha/#"},
                                           HostilePrefix{"SingleLevelWildcard", "ha/+/x"},
                                           HostilePrefix{"BrokersOwnTopics", "$SYS/ha"}),
                         [](const ::testing::TestParamInfo<HostilePrefix>& info) {
                             return info.param.name;
                         });

// A number of robots and the text expected between "rvc-mqtt: " and the newline. The two cases
// cover singular and plural wording, and the second robot raises the need from 69 to 74.
struct DescriptorCase {
    int robots;
    const char* line;
};

void PrintTo(const DescriptorCase& entry, std::ostream* out) {
    *out << entry.robots;
}

class RvcMqttDescriptorLimit : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(RvcMqttDescriptorLimit, TooLowAHardLimitIsNamedInOneLine) {
    ScratchFolder folder;
    // ulimit -n without -H or -S sets the soft and the hard limit, so the program cannot raise its
    // own again. exec replaces the shell, so the status waited for is the program's; "$0" is its
    // path and "$@" the options after it.
    ChildProcess program({"/bin/sh", "-c", R"(ulimit -n 40 && exec "$0" "$@")", rvcMqttProgram(),
                          "--broker", "127.0.0.1:9", "--robots", std::to_string(GetParam().robots)},
                         folder.file("out"), folder.file("err"));
    EXPECT_EQ(program.wait(5s), 1);
    // Compares the whole error output, so a second line or a message from the shell would fail
    // too.
    EXPECT_EQ(folder.read("err"), std::string("rvc-mqtt: ") + GetParam().line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RvcMqttDescriptorLimit,
    ::testing::Values(DescriptorCase{1, "1 robot needs 69 file descriptors; the limit is 40"},
                      DescriptorCase{2, "2 robots need 74 file descriptors; the limit is 40"}),
    [](const ::testing::TestParamInfo<DescriptorCase>& info) {
        return "Robots" + std::to_string(info.param.robots);
    });

} // namespace
