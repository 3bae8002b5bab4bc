// rvc-mqtt run as a program against a mosquitto broker of each test's own.

#include "BrokerRelay.h"
#include "Eventually.h"
#include "MqttTestSupport.h"
#include "RvcMqttFixture.h"

#include <csignal>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

constexpr auto connectTime = RvcMqttOnABroker::connectTime;

struct EntityCase {
    const char* topic;
    std::vector<const char*> fields;
};

const std::vector<EntityCase> entities = {
    {"homeassistant/vacuum/kit/vacuum/config",
     {"command_topic", "state_topic", "supported_features"}},
    {"homeassistant/switch/kit/power/config", {"command_topic", "state_topic", "value_template"}},
    {"homeassistant/sensor/kit/cleaned/config",
     {"state_topic", "value_template", "unit_of_measurement"}},
    {"homeassistant/sensor/kit/suction/config", {"state_topic", "value_template"}},
    {"homeassistant/binary_sensor/kit/dust/config", {"state_topic", "value_template"}},
    {"homeassistant/image/kit/map/config", {"image_topic", "content_type"}},
};

TEST_F(RvcMqttOnABroker, DiscoveryConfigsAreRetainedJsonWithTheirFields) {
    // A client that comes later sees the configs only because they are retained.
    TestClient late(broker->port(), "homeassistant/#");
    std::set<std::string> uniqueIds;
    for (const EntityCase& entity : entities) {
        TestClient::Message message;
        ASSERT_TRUE(late.waitFor(
            [&](const TestClient::Message& m) { return m.topic == entity.topic; }, 5s, &message))
            << entity.topic;
        EXPECT_TRUE(message.retained) << entity.topic;
        const json config = json::parse(message.payload, nullptr, false);
        ASSERT_TRUE(config.is_object()) << message.payload;
        for (const char* field : entity.fields) {
            EXPECT_TRUE(config.contains(field)) << entity.topic << " lacks " << field;
        }
        uniqueIds.insert(config.value("unique_id", ""));
        EXPECT_EQ(config.value("availability_topic", ""), "rvc/kit/availability");
        const json& device = config["device"];
        EXPECT_EQ(device["identifiers"], json::array({"rvc_core_kit"})) << entity.topic;
        EXPECT_TRUE(device.contains("name") && device.contains("model") &&
                    device.contains("sw_version"))
            << device.dump();
    }
    EXPECT_EQ(uniqueIds.size(), entities.size()) << "every entity its own unique_id";
    EXPECT_EQ(uniqueIds.count(""), 0U);

    TestClient::Message vacuum;
    ASSERT_TRUE(late.waitFor(
        [](const TestClient::Message& m) { return m.topic == entities[0].topic; }, 1s, &vacuum));
    const json features = json::parse(vacuum.payload)["supported_features"];
    for (const char* feature : {"start", "stop", "pause", "return_home", "send_command"}) {
        EXPECT_NE(std::find(features.begin(), features.end(), feature), features.end()) << feature;
    }
    TestClient availability(broker->port(), "rvc/kit/availability");
    EXPECT_TRUE(availability.waitFor(
        [](const TestClient::Message& m) { return m.retained && m.payload == "online"; }, 5s));
}

// A command and the state it brings about: the first state that matches, or
// with `leaving` the first state that is no longer that one.
struct CommandStep {
    const char* topic;
    const char* payload;
    const char* state;
    const char* power = nullptr; // any, unless named
    const char* leaving = nullptr;
};

struct CommandCase {
    const char* name;
    std::vector<CommandStep> steps;
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

bool reaches(const CommandStep& step, const std::string& payload) {
    return isState(payload, step.state) && (step.power == nullptr || hasPower(payload, step.power));
}

class RvcMqttCommands : public RvcMqttOnABroker,
                        public ::testing::WithParamInterface<CommandCase> {};

TEST_P(RvcMqttCommands, BringAboutTheirStates) {
    const std::vector<CommandStep>& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const CommandStep& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + step.payload);
        if (step.leaving == nullptr) {
            watcher->send(step.topic, step.payload);
            ASSERT_TRUE(stateBecomes([&](const std::string& p) { return reaches(step, p); }));
        } else {
            watcher->forget();
            watcher->send(step.topic, step.payload);
            ASSERT_TRUE(
                stateBecomes([&](const std::string& p) { return !isState(p, step.leaving); }));
            EXPECT_TRUE(reaches(step, watcher->latest("rvc/kit/state")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RvcMqttCommands,
    ::testing::Values(
        // Stopped, it stays on.
        CommandCase{"StartCleansAndStopEndsIt",
                    {{"rvc/kit/command", "start", "cleaning"},
                     {"rvc/kit/command", "stop", "idle", nullptr, "cleaning"}}},
        CommandCase{"TheSwitchPowersTheRobotOnAndOff",
                    {{"rvc/kit/power/set", "ON", "docked", "ON"},
                     {"rvc/kit/command", "start", "cleaning"},
                     {"rvc/kit/power/set", "OFF", "idle", "OFF"}}},
        // A wall robot has no way home: it stops where it is.
        CommandCase{"ReturnToBaseStopsAWallRobotWhereItIs",
                    {{"rvc/kit/command", "start", "cleaning"},
                     {"rvc/kit/command", "return_to_base", "idle", "ON", "cleaning"}}},
        // A person sets the stopped robot on its dock (Home Assistant's send_command).
        CommandCase{"CarryToDockSetsAStoppedRobotOnItsDock",
                    {{"rvc/kit/command", "start", "cleaning"},
                     {"rvc/kit/command", "stop", "idle", nullptr, "cleaning"},
                     {"rvc/kit/command", "carry_to_dock", "docked", "ON", "idle"}}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// Where a person reads it: in the state's attributes and in the program's lines.
TEST_F(RvcMqttOnABroker, ReturnToBaseOfAWallRobotSaysItHasNoWayHome) {
    watcher->send("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "cleaning"); }));
    watcher->send("rvc/kit/command", "return_to_base");
    ASSERT_TRUE(stateBecomes([](const std::string& p) {
        return isState(p, "idle") &&
               stateField(p, "notice").find("no way home") != std::string::npos;
    }));
    EXPECT_TRUE(eventually(
        [&] {
            return program->err().find("rvc-mqtt: robot kit: return_to_base: a wall robot") !=
                   std::string::npos;
        },
        5s))
        << program->err();
    watcher->send("rvc/kit/command", "start");
    EXPECT_TRUE(stateBecomes([](const std::string& p) {
        return isState(p, "cleaning") && p.find("notice") == std::string::npos;
    }));
}

// A person sees a run that sweeps from its first state on: the moment
// before the sweeper's first pass is not told as a run without suction.
TEST_F(RvcMqttOnABroker, TheFirstStateOfARunSweeps) {
    watcher->send("rvc/kit/command", "start");
    // (The state before it may come again meanwhile: it is what is shown.)
    TestClient::Message first;
    ASSERT_TRUE(watcher->waitFor(
        [](const TestClient::Message& m) {
            return m.topic == "rvc/kit/state" && isState(m.payload, "cleaning");
        },
        5s, &first));
    EXPECT_GT(json::parse(first.payload).value("suction", 0), 0) << first.payload;
}

TEST_F(RvcMqttOnABroker, TheStateNamesTheStrategyAndTheImageIsTheRoom) {
    EXPECT_EQ(stateField(watcher->latest("rvc/kit/state"), "strategy"), "wall");
    EXPECT_EQ(watcher->latest("rvc/kit/map").find(">unknown</text>"), std::string::npos);
}

// A robot with its own map (--strategy map), which its image shows (--show own).
class RvcMqttWithItsOwnMap : public RvcMqttOnABroker {
protected:
    std::vector<std::string> arguments() const override {
        return {"--strategy", "map", "--show", "own", "--map-period", "1"};
    }
};

TEST_F(RvcMqttWithItsOwnMap, TheImageIsItsOwnMapAndReturnToBaseDocksItAtItsStart) {
    EXPECT_EQ(stateField(watcher->latest("rvc/kit/state"), "strategy"), "map");
    watcher->send("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "cleaning"); }));
    // Once it has read around it, its map has cells it knows nothing of yet,
    // which the room's picture never has.
    EXPECT_TRUE(watcher->waitForPayload(
        "rvc/kit/map",
        [](const std::string& p) { return p.find(">unknown</text>") != std::string::npos; }, 10s));
    watcher->send("rvc/kit/command", "return_to_base");
    EXPECT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "returning"); }, 10s))
        << "on its way, not cleaning";
    EXPECT_TRUE(stateBecomes(
        [](const std::string& p) { return hasPower(p, "ON") && isState(p, "docked"); }, 30s))
        << "back at its start cell, still on";
}

// The room the program simulates runs on the battery its command line
// gives, and the state tells its level: 20 units are at 90 % after two moves,
// where the default 300 would take thirty.
class RvcMqttOnASmallBattery : public RvcMqttOnABroker {
protected:
    std::vector<std::string> arguments() const override { return {"--battery", "20"}; }
};

// The state's battery: its level, -1 for null, -2 when there is none.
int batteryOf(const std::string& payload) {
    const nlohmann::json state = nlohmann::json::parse(payload, nullptr, false);
    if (!state.is_object() || !state.contains("battery")) {
        return -2;
    }
    return state["battery"].is_number_integer() ? state["battery"].get<int>() : -1;
}

TEST_F(RvcMqttOnASmallBattery, TheStateTellsTheBatteryFallingAsTheRobotMoves) {
    EXPECT_EQ(batteryOf(watcher->latest("rvc/kit/state")), -1) << "not read yet";
    watcher->send("rvc/kit/command", "start");
    EXPECT_TRUE(stateBecomes(
        [](const std::string& p) {
            const int level = batteryOf(p);
            return isState(p, "cleaning") && level >= 0 && level <= 90;
        },
        15s))
        << watcher->latest("rvc/kit/state");
}

// Docked at its start cell after its job, a robot told to go back there
// has nowhere to go: it stays docked rather than setting out again.
TEST_F(RvcMqttWithItsOwnMap, ReturnToBaseLeavesARobotDockedAtItsStartDocked) {
    watcher->send("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "cleaning"); }));
    watcher->send("rvc/kit/command", "return_to_base");
    ASSERT_TRUE(stateBecomes(
        [](const std::string& p) { return hasPower(p, "ON") && isState(p, "docked"); }, 30s));
    watcher->send("rvc/kit/command", "return_to_base");
    EXPECT_FALSE(stateBecomes([](const std::string& p) { return !isState(p, "docked"); }, 4s))
        << watcher->latest("rvc/kit/state");
}

// The final map left retained is the one the program shows: the robot's
// own, not the room.
TEST_F(RvcMqttWithItsOwnMap, SigtermLeavesItsOwnMapRetained) {
    watcher->send("rvc/kit/command", "start");
    ASSERT_TRUE(watcher->waitForPayload(
        "rvc/kit/map",
        [](const std::string& p) { return p.find(">unknown</text>") != std::string::npos; }, 10s));
    program->process().signal(SIGTERM);
    EXPECT_EQ(program->process().wait(10s), 128 + SIGTERM) << program->err();
    TestClient late(broker->port(), "rvc/kit/map");
    TestClient::Message map;
    ASSERT_TRUE(late.waitFor([](const TestClient::Message& m) { return m.retained; }, 5s, &map));
    EXPECT_NE(map.payload.find(">unknown</text>"), std::string::npos) << "the room, not its map";
}

TEST_F(RvcMqttOnABroker, HomeAssistantsBirthMessageBringsTheConfigsAgain) {
    watcher->forget();
    watcher->send("homeassistant/status", "online");
    for (const EntityCase& entity : entities) {
        EXPECT_TRUE(watcher->waitFor(
            [&](const TestClient::Message& m) { return m.topic == entity.topic && !m.retained; },
            5s))
            << entity.topic;
    }
    EXPECT_TRUE(watcher->waitForPayload(
        "rvc/kit/availability", [](const std::string& p) { return p == "online"; }, 5s));
    // The state is retained already: it does not come again.
    EXPECT_FALSE(watcher->waitFor(
        [](const TestClient::Message& m) { return m.topic == "rvc/kit/state"; }, 1500ms));
}

struct BadPayload {
    const char* name;
    const char* topic;
    std::string payload;
    const char* complaint;
};

void PrintTo(const BadPayload& c, std::ostream* out) {
    *out << c.name;
}

class RvcMqttBadPayloads : public RvcMqttOnABroker,
                           public ::testing::WithParamInterface<BadPayload> {};

TEST_P(RvcMqttBadPayloads, AreIgnoredWithALineThatSaysWhy) {
    const BadPayload& payload = GetParam();
    watcher->send(payload.topic, payload.payload);
    // The line may reach the pipe in pieces: it is there once it has ended.
    ASSERT_TRUE(eventually([&] { return program->err().find('\n') != std::string::npos; }, 5s));
    const std::string err = program->err();
    EXPECT_EQ(
        err.rfind("rvc-mqtt: " + std::string(payload.topic) + ": ignored " + payload.complaint, 0),
        0U)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(isState(watcher->latest("rvc/kit/state"), "docked"));
    EXPECT_TRUE(program->process().isRunning());
    // And a good command still works afterwards.
    watcher->send("rvc/kit/command", "start");
    EXPECT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "cleaning"); }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RvcMqttBadPayloads,
    ::testing::Values(
        BadPayload{"UnknownWord", "rvc/kit/command", "dance", "an unknown command 'dance'"},
        BadPayload{"Empty", "rvc/kit/command", "", "an unknown command ''"},
        BadPayload{"WrongCase", "rvc/kit/command", "START", "an unknown command 'START'"},
        BadPayload{"LineEnd", "rvc/kit/command", "start\n", "a payload that is not text"},
        BadPayload{"NulByte", "rvc/kit/command", std::string("st\0rt", 5),
                   "a payload that is not text"},
        BadPayload{"InvalidUtf8", "rvc/kit/command", "\xff\xfe", "a payload that is not text"},
        BadPayload{"JustOversized", "rvc/kit/command", std::string(65, 's'),
                   "an oversized payload (65 bytes)"},
        BadPayload{"Huge", "rvc/kit/command", std::string(100000, 'x'),
                   "an oversized payload (100000 bytes)"},
        BadPayload{"SwitchInLowerCase", "rvc/kit/power/set", "on", "an unknown command 'on'"},
        BadPayload{"VacuumWordOnTheSwitch", "rvc/kit/power/set", "start",
                   "an unknown command 'start'"}),
    [](const ::testing::TestParamInfo<BadPayload>& info) { return info.param.name; });

// A flood of junk: a line for the first of a topic, then a sum at most every
// 10 s, while every good command in between is carried out.
TEST_F(RvcMqttOnABroker, AFloodOfBadCommandsIsToldOnceAndSummedUpPerTopic) {
    constexpr int flood = 500;
    for (int i = 0; i < flood; ++i) {
        watcher->publish("rvc/kit/command", "junk " + std::to_string(i));
        watcher->publish("rvc/kit/power/set", "junk");
    }
    watcher->send("rvc/kit/command", "start");
    EXPECT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "cleaning"); }));
    const std::string summary = "rvc-mqtt: rvc/kit/command: ignored " + std::to_string(flood - 1) +
                                " more bad commands in the last 10 s\n";
    ASSERT_TRUE(eventually([&] { return program->err().find(summary) != std::string::npos; }, 20s))
        << program->err();
    const std::string err = program->err();
    EXPECT_NE(err.find("rvc-mqtt: rvc/kit/command: ignored an unknown command 'junk 0' ("),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("rvc-mqtt: rvc/kit/power/set: ignored an unknown command 'junk' ("),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("rvc-mqtt: rvc/kit/power/set: ignored " + std::to_string(flood - 1) +
                       " more bad commands in the last 10 s\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4) << err;
}

TEST_F(RvcMqttOnABroker, SigtermPowersOffAndLeavesOfflineRetained) {
    watcher->send("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "cleaning"); }));
    program->process().signal(SIGTERM);
    EXPECT_EQ(program->process().wait(10s), 128 + SIGTERM) << program->err();
    const auto ended = std::chrono::steady_clock::now();
    // Once the broker has acknowledged 'offline' nothing is left to wait
    // for: the program ends then, not when the 2 s it may wait are over.
    // (Its robots' threads may take up to a loop period of 1 s to end.)
    TestClient::Message offline;
    ASSERT_TRUE(watcher->waitFor(
        [](const TestClient::Message& m) {
            return m.topic == "rvc/kit/availability" && m.payload == "offline";
        },
        5s, &offline));
    EXPECT_LT(std::chrono::duration<double>(ended - offline.at).count(), 1.6);
    TestClient late(broker->port(), "rvc/kit/#");
    EXPECT_TRUE(late.waitFor(
        [](const TestClient::Message& m) {
            return m.topic == "rvc/kit/availability" && m.retained && m.payload == "offline";
        },
        5s));
    // Off where it stopped, which a wall robot cannot know to be its dock.
    EXPECT_TRUE(late.waitForPayload(
        "rvc/kit/state",
        [](const std::string& p) { return isState(p, "idle") && hasPower(p, "OFF"); }, 5s));
    EXPECT_EQ(program->err(), "");
}

// The map of the room as the robot left it goes with the final state, as
// after a stop, however long the map period.
TEST_F(RvcMqttOnABroker, SigtermPublishesTheFinalMapWithTheFinalState) {
    const std::string docked = watcher->latest("rvc/kit/map");
    ASSERT_FALSE(docked.empty());
    watcher->send("rvc/kit/command", "start");
    ASSERT_TRUE(stateBecomes([](const std::string& p) {
        const nlohmann::json state = nlohmann::json::parse(p, nullptr, false);
        return state.is_object() && state.value("cleaned", 0) >= 2;
    }));
    program->process().signal(SIGTERM);
    EXPECT_EQ(program->process().wait(10s), 128 + SIGTERM) << program->err();
    TestClient late(broker->port(), "rvc/kit/map");
    TestClient::Message map;
    ASSERT_TRUE(late.waitFor([](const TestClient::Message& m) { return m.retained; }, 5s, &map));
    EXPECT_NE(map.payload, docked) << "the retained map still shows the room before the cleaning";
}

TEST_F(RvcMqttOnABroker, AfterSigkillTheLastWillSaysOffline) {
    program->process().signal(SIGKILL);
    EXPECT_EQ(program->process().wait(5s), 128 + SIGKILL);
    TestClient late(broker->port(), "rvc/kit/availability");
    EXPECT_TRUE(late.waitFor(
        [](const TestClient::Message& m) { return m.retained && m.payload == "offline"; }, 5s));
}

TEST_F(RvcMqttOnABroker, ABrokerThatComesBackIsConnectedToAgain) {
    watcher.reset();
    broker->stop();
    ASSERT_TRUE(
        eventually([&] { return program->err().find("lost the broker") != std::string::npos; }, 5s))
        << program->err();
    broker->start();
    TestClient after(broker->port());
    // The new broker keeps nothing: configs, availability and state come again.
    EXPECT_TRUE(after.waitFor(
        [](const TestClient::Message& m) { return m.topic == entities[0].topic; }, 15s));
    EXPECT_TRUE(after.waitForPayload(
        "rvc/kit/availability", [](const std::string& p) { return p == "online"; }, 5s));
    EXPECT_TRUE(after.waitForPayload(
        "rvc/kit/state", [](const std::string& p) { return isState(p, "docked"); }, 5s));
    after.send("rvc/kit/command", "start");
    EXPECT_TRUE(after.waitForPayload(
        "rvc/kit/state", [](const std::string& p) { return isState(p, "cleaning"); }, 3s));
}

// A broker that wants a password, and the ways rvc-mqtt is given one.
struct CredentialCase {
    const char* name;
    bool fromFile;
    const char* password;
    bool accepted;
};

void PrintTo(const CredentialCase& c, std::ostream* out) {
    *out << c.name;
}

class RvcMqttCredentials : public ::testing::TestWithParam<CredentialCase> {};

TEST_P(RvcMqttCredentials, TheBrokerAcceptsOnlyTheRightPassword) {
    const CredentialCase& credentials = GetParam();
    ScratchFolder folder;
    const std::string passwords = folder.file("passwords");
    ASSERT_EQ(runTool({"mosquitto_passwd", "-b", "-c", passwords, "robot", "s3cret pass"},
                      folder.file("passwd.log")),
              0)
        << folder.read("passwd.log");
    folder.shareFiles();
    TestBroker broker(folder, passwords);
    std::vector<std::string> arguments{"--broker", broker.address(), "--id",
                                       "kit",      "--username",     "robot"};
    std::vector<std::string> environment;
    if (credentials.fromFile) {
        folder.write("password.txt", std::string(credentials.password) + "\n");
        arguments.insert(arguments.end(), {"--password-file", folder.file("password.txt")});
    } else {
        environment.push_back(std::string("RVC_MQTT_PASSWORD=") + credentials.password);
    }
    MqttProgram program(folder, "rvc-mqtt", arguments, environment);
    if (credentials.accepted) {
        EXPECT_TRUE(program.waitForOutput("on the broker", connectTime)) << program.err();
        program.process().signal(SIGTERM);
        EXPECT_EQ(program.process().wait(10s), 128 + SIGTERM);
    } else {
        EXPECT_EQ(program.process().wait(10s), 1);
        const std::string err = program.err();
        EXPECT_EQ(
            err.rfind("rvc-mqtt: the broker at " + broker.address() + " refused the connection: ",
                      0),
            0U)
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, RvcMqttCredentials,
    ::testing::Values(CredentialCase{"RightFromFile", true, "s3cret pass", true},
                      CredentialCase{"RightFromEnvironment", false, "s3cret pass", true},
                      CredentialCase{"WrongFromFile", true, "guess", false},
                      CredentialCase{"WrongFromEnvironment", false, "", false}),
    [](const ::testing::TestParamInfo<CredentialCase>& info) { return info.param.name; });

// A CA, a broker certificate for 127.0.0.1 and a client certificate, made
// with openssl for the test.
class RvcMqttTls : public ::testing::Test {
protected:
    void SetUp() override {
        makeAuthority("ca");
        makeAuthority("other-ca");
        makeCertificate("server", "ca", "subjectAltName=IP:127.0.0.1");
        makeCertificate("client", "ca", "subjectAltName=DNS:robot");
    }

    void openssl(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"openssl"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ASSERT_EQ(runTool(command, folder.file("openssl.log")), 0) << folder.read("openssl.log");
        folder.shareFiles();
    }

    void makeAuthority(const std::string& name) {
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                 "/CN=" + name, "-keyout", folder.file(name + ".key"), "-out",
                 folder.file(name + ".crt")});
    }

    void makeCertificate(const std::string& name, const std::string& authority,
                         const std::string& extension) {
        folder.write(name + ".ext", extension + "\n");
        openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout",
                 folder.file(name + ".key"), "-out", folder.file(name + ".csr")});
        openssl({"x509", "-req", "-in", folder.file(name + ".csr"), "-CA",
                 folder.file(authority + ".crt"), "-CAkey", folder.file(authority + ".key"),
                 "-CAcreateserial", "-days", "2", "-extfile", folder.file(name + ".ext"), "-out",
                 folder.file(name + ".crt")});
    }

    std::unique_ptr<TestBroker> broker() {
        const TestBroker::Tls tls{folder.file("ca.crt"), folder.file("server.crt"),
                                  folder.file("server.key"), true};
        return std::make_unique<TestBroker>(folder, "", &tls);
    }

    std::vector<std::string> tlsArguments(const TestBroker& broker, const std::string& ca) {
        return {"--broker",   "127.0.0.1:" + std::to_string(broker.tlsPort()),
                "--id",       "kit",
                "--cafile",   folder.file(ca + ".crt"),
                "--certfile", folder.file("client.crt"),
                "--keyfile",  folder.file("client.key")};
    }

    ScratchFolder folder;
};

TEST_F(RvcMqttTls, ConnectsWithTheCaAndAClientCertificate) {
    const auto tlsBroker = broker();
    TestClient watcher(tlsBroker->port(), "rvc/kit/availability");
    MqttProgram program(folder, "rvc-mqtt", tlsArguments(*tlsBroker, "ca"));
    EXPECT_TRUE(program.waitForOutput("on the broker", connectTime)) << program.err();
    EXPECT_TRUE(watcher.waitForPayload(
        "rvc/kit/availability", [](const std::string& p) { return p == "online"; }, 5s));
    program.process().signal(SIGTERM);
    EXPECT_EQ(program.process().wait(10s), 128 + SIGTERM) << program.err();
}

// With TLS as without, a broker that is not there, or one that closes the
// connection before its handshake (starting or stopping), is told at once,
// with the system's reason, and tried again.
TEST_F(RvcMqttTls, ABrokerThatIsNotThereIsToldAtOnceWithTheReason) {
    const auto tlsBroker = broker();
    const std::vector<std::string> arguments = tlsArguments(*tlsBroker, "ca");
    tlsBroker->stop();
    MqttProgram gone(folder, "gone", arguments);
    const std::string refused =
        "rvc-mqtt: cannot reach the broker at 127.0.0.1:" + std::to_string(tlsBroker->tlsPort()) +
        ": Connection refused; trying again\n";
    EXPECT_TRUE(eventually([&] { return gone.err() == refused; }, 3s)) << gone.err();
    BrokerRelay closing(tlsBroker->tlsPort());
    closing.cut(); // takes each connection and closes it at once
    std::vector<std::string> relayed = arguments;
    relayed[1] = closing.address();
    MqttProgram closed(folder, "closed", relayed);
    EXPECT_TRUE(eventually(
        [&] {
            return closed.err().rfind("rvc-mqtt: cannot reach the broker at " + closing.address() +
                                          ": the connection closed during the TLS handshake",
                                      0) == 0;
        },
        3s))
        << closed.err();
    std::this_thread::sleep_for(2s);
    for (MqttProgram* program : {&gone, &closed}) {
        EXPECT_EQ(lines(program->err()), 1U) << program->err();
        program->process().signal(SIGTERM);
        EXPECT_EQ(program->process().wait(10s), 128 + SIGTERM) << program->err();
    }
}

// A handshake that fails ends the program with one line, rather than an
// attempt every 8 s for ever: the broker wants a client certificate that is
// not given, or its own certificate comes from another CA.
struct RefusedHandshake {
    const char* name;
    const char* authority;
    bool clientCertificate;
    bool lineFirst; // the line is the first output, not only somewhere in it
};

void PrintTo(const RefusedHandshake& c, std::ostream* out) {
    *out << c.name;
}

class RvcMqttRefusedTls : public RvcMqttTls,
                          public ::testing::WithParamInterface<RefusedHandshake> {};

TEST_P(RvcMqttRefusedTls, EndsTheProgram) {
    const RefusedHandshake& c = GetParam();
    const auto tlsBroker = broker();
    std::vector<std::string> arguments = tlsArguments(*tlsBroker, c.authority);
    if (!c.clientCertificate) {
        arguments.resize(arguments.size() - 4); // no --certfile, no --keyfile
    }
    MqttProgram program(folder, "rvc-mqtt", arguments);
    EXPECT_EQ(program.process().wait(10s), 1);
    const std::string err = program.err();
    const std::size_t line = err.find("rvc-mqtt: the connection to the broker at 127.0.0.1:");
    if (c.lineFirst) {
        EXPECT_EQ(line, 0U) << err;
    } else {
        EXPECT_NE(line, std::string::npos) << err;
    }
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RvcMqttRefusedTls,
    ::testing::Values(RefusedHandshake{"NoClientCertificateForABrokerThatWantsOne", "ca", false,
                                       true},
                      RefusedHandshake{"ABrokerCertificateFromAnotherCa", "other-ca", true, false}),
    [](const ::testing::TestParamInfo<RefusedHandshake>& info) { return info.param.name; });

} // namespace
