// SPDX-License-Identifier: MIT
// Rooms over MQTT as Home Assistant uses them, on a real broker: the rooms
// as the state's segments, the ids sent to the clean-segments topic cleaned,
// rooms renamed, the last job among the vacuum's attributes, and whatever is
// malformed, unknown or a flood refused while a good command is obeyed.

#include "Eventually.h"
#include "MqttTestSupport.h"
#include "NullBuffer.h"
#include "RobotFleet.h"
#include "RvcMqttFixture.h"
#include "SimulatedClock.h"
#include "StreamRedirect.h"
#include "TerminationSignals.h"

#include <csignal>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Two rooms of four by four cells, joined by a doorway; the dock in the right one.
const std::string twoRooms = RVC_TEST_MAPS "/two-rooms.txt";

json parsed(const std::string& payload) {
    return json::parse(payload, nullptr, false);
}

// The rooms a state's job chose, in its order.
json jobRooms(const std::string& payload) {
    const json state = parsed(payload);
    return state.is_object() && state.contains("job") ? state["job"].value("rooms", json())
                                                      : json();
}

// rvc-mqtt with a map robot "kit" in the two rooms, which it has cleaned
// once before on simulated time, so that it knows them from its state folder.
class RvcMqttWithKnownRooms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(mapTheRooms());
        watcher = std::make_unique<TestClient>(broker.port());
        program = std::make_unique<MqttProgram>(
            folder, "rvc-mqtt",
            std::vector<std::string>{"--broker", broker.address(), "--id", "kit", "--map", twoRooms,
                                     "--strategy", "map", "--state", folder.file("state")});
        ASSERT_TRUE(program->waitForOutput("on the broker", RvcMqttOnABroker::connectTime))
            << program->err();
        ASSERT_TRUE(stateBecomes(
            [](const std::string& p) { return parsed(p).value("segments", json()).size() == 2; },
            5s))
            << watcher->latest("rvc/kit/state");
    }

    void TearDown() override {
        if (program && program->process().isRunning()) {
            program->process().signal(SIGTERM);
            EXPECT_EQ(program->process().wait(10s), 128 + SIGTERM) << program->err();
        }
    }

    void mapTheRooms() {
        NullBuffer silence; // the devices' report lines
        const StreamRedirect redirect(std::cout, &silence);
        TerminationSignals signals;
        RobotFleet::Plan plan;
        plan.ids = {"kit"};
        plan.mapFile = twoRooms;
        plan.drive = RobotDrive{StrategyChoice::Strategy::map, std::make_shared<SimulatedClock>()};
        plan.stateRoot = folder.file("state");
        RobotFleet fleet(plan, signals);
        RobotService& robot = fleet.robot(0);
        robot.apply(RobotCommand::start);
        ASSERT_TRUE(eventually(
            [&] {
                const RobotStatus status = robot.status();
                return status.activity == RobotStatus::Activity::docked && status.on;
            },
            30s));
        ASSERT_TRUE(fleet.finish());
    }

    json vacuumConfig() {
        TestClient::Message config;
        EXPECT_TRUE(watcher->waitFor(
            [](const TestClient::Message& m) {
                return m.topic == "homeassistant/vacuum/kit/vacuum/config";
            },
            5s, &config));
        return parsed(config.payload);
    }

    bool stateBecomes(const std::function<bool(const std::string&)>& match,
                      std::chrono::milliseconds timeout = 5s) {
        return watcher->waitForPayload("rvc/kit/state", match, timeout);
    }

    ScratchFolder folder;
    TestBroker broker{folder};
    std::unique_ptr<TestClient> watcher;
    std::unique_ptr<MqttProgram> program;
};

TEST_F(RvcMqttWithKnownRooms, TheIdsSentToTheCleanSegmentsTopicAreTheJob) {
    const json config = vacuumConfig();
    const std::string topic = config.value("clean_segments_command_topic", "");
    ASSERT_FALSE(topic.empty()) << config;
    EXPECT_EQ(parsed(watcher->latest("rvc/kit/state"))["segments"],
              json({{"1", "Room 1"}, {"2", "Room 2"}}));

    // As Home Assistant sends them: a JSON list of the ids as strings.
    watcher->send(topic, R"(["1"])");
    ASSERT_TRUE(stateBecomes([](const std::string& p) {
        return isState(p, "cleaning") && jobRooms(p) == json::array({1});
    })) << watcher->latest("rvc/kit/state");
    const json rooms = parsed(watcher->latest("rvc/kit/state"))["rooms"];
    ASSERT_EQ(rooms.size(), 2U);
    EXPECT_TRUE(rooms[0].value("chosen", false)) << rooms;
    EXPECT_FALSE(rooms[1].value("chosen", true)) << rooms;

    // A list sent while the job runs replaces it.
    watcher->send(topic, R"(["2"])");
    ASSERT_TRUE(stateBecomes([](const std::string& p) {
        return isState(p, "cleaning") && jobRooms(p) == json::array({2});
    })) << watcher->latest("rvc/kit/state");
    // Stopped, the state says which job the next start goes on with.
    watcher->send("rvc/kit/command", "stop");
    ASSERT_TRUE(stateBecomes([](const std::string& p) {
        const json state = parsed(p);
        return isState(p, "idle") && jobRooms(p) == json::array({2}) &&
               state["job"].value("resumable", false);
    })) << watcher->latest("rvc/kit/state");
    EXPECT_EQ(program->err(), "");
}

// The job ends at the dock, and Home Assistant shows it among the vacuum's
// attributes (the state topic's): which rooms, how much, how it ended. The
// job takes some 40 s: a room of 16 cells and the way back, in real time.
TEST_F(RvcMqttWithKnownRooms, TheLastJobIsAnAttributeOfTheVacuum) {
    const json config = vacuumConfig();
    EXPECT_EQ(config.value("json_attributes_topic", ""), "rvc/kit/state");
    watcher->send("rvc/kit/rooms/clean", R"(["2"])");
    ASSERT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "cleaning"); }));
    // The whole floor's job that mapped the rooms is in the history too: the
    // last job is the room's once it has ended.
    json lastJob;
    ASSERT_TRUE(stateBecomes(
        [&](const std::string& p) {
            lastJob = parsed(p).value("last_job", json());
            return isState(p, "docked") && lastJob.is_object() &&
                   lastJob.value("rooms", json()).size() == 1;
        },
        120s))
        << watcher->latest("rvc/kit/state");
    for (const char* field : {"started", "ended", "seconds", "area_m2", "cleaned", "ending",
                              "reason", "charges", "summary"}) {
        EXPECT_TRUE(lastJob.contains(field)) << field << " in " << lastJob;
    }
    EXPECT_EQ(lastJob.value("ending", ""), "done") << lastJob;
    ASSERT_EQ(lastJob.value("rooms", json()).size(), 1U) << lastJob;
    EXPECT_EQ(lastJob["rooms"][0].value("id", 0), 2) << lastJob;
}

struct HostileCase {
    const char* name;
    const char* topic;
    std::string payload;
    const char* notice; // a part of the state's notice
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

class RvcMqttHostileRoomCommands : public RvcMqttWithKnownRooms,
                                   public ::testing::WithParamInterface<HostileCase> {};

// Refused where it was sent: the robot's notice and one line; nothing
// starts and no room changes, and the next good command is obeyed.
TEST_P(RvcMqttHostileRoomCommands, AreRefusedAndChangeNothing) {
    const HostileCase& c = GetParam();
    const json before = parsed(watcher->latest("rvc/kit/state"));
    watcher->send(c.topic, c.payload);
    ASSERT_TRUE(stateBecomes([&](const std::string& p) {
        return stateField(p, "notice").find(c.notice) != std::string::npos;
    })) << watcher->latest("rvc/kit/state");
    const json refused = parsed(watcher->latest("rvc/kit/state"));
    EXPECT_EQ(refused.value("state", ""), "docked");
    EXPECT_EQ(refused["rooms"], before["rooms"]);
    EXPECT_EQ(refused["job"], before["job"]);
    EXPECT_TRUE(eventually([&] { return lines(program->err()) == 1; }, 2s)) << program->err();
    EXPECT_NE(program->err().find("rvc-mqtt: robot kit: "), std::string::npos) << program->err();

    watcher->send("rvc/kit/rooms/rename", R"({"1":"Kitchen"})");
    ASSERT_TRUE(stateBecomes([](const std::string& p) {
        return parsed(p).value("segments", json()).value("1", "") == "Kitchen" &&
               stateField(p, "notice").empty();
    })) << watcher->latest("rvc/kit/state");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RvcMqttHostileRoomCommands,
    ::testing::Values(
        HostileCase{"NotJson", "rvc/kit/rooms/clean", "[\"1\"", "not JSON"},
        HostileCase{"NoList", "rvc/kit/rooms/clean", R"({"1":"Room 1"})", "no list of room ids"},
        HostileCase{"UnknownRoom", "rvc/kit/rooms/clean", R"(["1","9"])", "no room 9"},
        HostileCase{"NoId", "rvc/kit/rooms/clean", R"(["kitchen"])", "no whole number"},
        HostileCase{"Oversized", "rvc/kit/rooms/clean", "[" + std::string(100000, ' ') + "]",
                    "oversized"},
        HostileCase{"RenameAnUnknownRoom", "rvc/kit/rooms/rename", R"({"1":"Hall","9":"Attic"})",
                    "no room 9; nothing renamed"},
        HostileCase{"RenameToNothing", "rvc/kit/rooms/rename", R"({"1":""})", "cannot take"},
        HostileCase{"RenameNotJson", "rvc/kit/rooms/rename", "Kitchen", "not JSON"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// A flood of bad room commands costs a line and no memory to speak of, and a
// good command sent in the middle of it is carried out.
TEST_F(RvcMqttWithKnownRooms, AFloodOfBadRoomCommandsLeavesAGoodOneObeyed) {
    TestClient flooder(broker.port(), "nothing/at/all");
    for (int i = 0; i < 2000; ++i) {
        flooder.publish("rvc/kit/rooms/clean", i % 2 == 0 ? "[\"" + std::to_string(i + 10) + "\"]"
                                                          : "junk " + std::to_string(i));
        flooder.publish("rvc/kit/rooms/rename", "{\"7\":\"" + std::to_string(i) + "\"}");
        if (i == 1000) {
            flooder.publish("rvc/kit/rooms/clean", R"(["1"])");
        }
    }
    EXPECT_TRUE(stateBecomes(
        [](const std::string& p) {
            return isState(p, "cleaning") && jobRooms(p) == json::array({1});
        },
        20s))
        << watcher->latest("rvc/kit/state");
    watcher->send("rvc/kit/command", "stop");
    EXPECT_TRUE(stateBecomes([](const std::string& p) { return isState(p, "idle"); }, 10s))
        << watcher->latest("rvc/kit/state");
    EXPECT_LE(lines(program->err()), 4U) << program->err();
}

} // namespace
