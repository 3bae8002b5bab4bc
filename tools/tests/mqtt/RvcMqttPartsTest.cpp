// The parts of rvc-mqtt that need no broker.

#include "DiscoveryConfig.h"
#include "MapParser.h"
#include "MqttOptions.h"
#include "MqttTestSupport.h"
#include "RobotAgent.h"
#include "RobotCommand.h"
#include "RobotStatus.h"
#include "UsageError.h"

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct PayloadCase {
    RobotCommandReader::Topic topic;
    std::string payload;
    std::optional<RobotCommand> command;
    const char* problem;
};

void PrintTo(const PayloadCase& c, std::ostream* out) {
    *out << c.payload.size() << " bytes";
}

class CommandPayloads : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(CommandPayloads, AreTakenOnlyWhenExactlyAWordOfTheirTopic) {
    const auto result = RobotCommandReader::read(GetParam().topic, GetParam().payload);
    EXPECT_EQ(result.command, GetParam().command);
    EXPECT_EQ(result.problem, GetParam().problem);
}

using Topic = RobotCommandReader::Topic;
INSTANTIATE_TEST_SUITE_P(
    Table, CommandPayloads,
    ::testing::Values(
        PayloadCase{Topic::vacuum, "start", RobotCommand::start, ""},
        PayloadCase{Topic::vacuum, "stop", RobotCommand::stop, ""},
        PayloadCase{Topic::vacuum, "pause", RobotCommand::pause, ""},
        PayloadCase{Topic::vacuum, "return_to_base", RobotCommand::returnToBase, ""},
        PayloadCase{Topic::power, "ON", RobotCommand::powerOn, ""},
        PayloadCase{Topic::power, "OFF", RobotCommand::powerOff, ""},
        PayloadCase{Topic::power, "start", std::nullopt, "an unknown command 'start'"},
        PayloadCase{Topic::vacuum, "ON", std::nullopt, "an unknown command 'ON'"},
        PayloadCase{Topic::vacuum, " start", std::nullopt, "an unknown command ' start'"},
        PayloadCase{Topic::vacuum, "d\xc3\xa9marrer", std::nullopt,
                    "an unknown command 'd\xc3\xa9marrer'"},
        PayloadCase{Topic::vacuum, "\xc3", std::nullopt, "a payload that is not text (1 bytes)"},
        PayloadCase{Topic::vacuum, "\x80start", std::nullopt,
                    "a payload that is not text (6 bytes)"},
        PayloadCase{Topic::vacuum, "st\tart", std::nullopt, "a payload that is not text (6 bytes)"},
        PayloadCase{Topic::vacuum, "\x7f", std::nullopt, "a payload that is not text (1 bytes)"},
        PayloadCase{Topic::vacuum, std::string(64, 'a'), std::nullopt,
                    "an unknown command "
                    "'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'"},
        PayloadCase{Topic::vacuum, std::string(65, 'a'), std::nullopt,
                    "an oversized payload (65 bytes)"}));

struct ActivityCase {
    bool answers;
    bool on;
    bool cleaning;
    const char* word;
};

void PrintTo(const ActivityCase& c, std::ostream* out) {
    *out << c.word;
}

class Activities : public ::testing::TestWithParam<ActivityCase> {};

TEST_P(Activities, FollowThePowerTheLoopAndTheSimulator) {
    const ActivityCase& c = GetParam();
    EXPECT_STREQ(RobotStatus::word(RobotStatus::activityOf(c.answers, c.on, c.cleaning)), c.word);
}

INSTANTIATE_TEST_SUITE_P(Table, Activities,
                         ::testing::Values(ActivityCase{true, true, true, "cleaning"},
                                           ActivityCase{true, true, false, "idle"},
                                           ActivityCase{true, false, false, "docked"},
                                           ActivityCase{false, true, true, "error"},
                                           ActivityCase{false, false, false, "error"}));

TEST(StateJson, CarriesEveryReading) {
    RobotStatus status;
    status.activity = RobotStatus::Activity::cleaning;
    status.on = true;
    status.cleanedPercent = 17;
    status.suction = 100;
    status.dust = true;
    EXPECT_EQ(nlohmann::json::parse(DiscoveryConfig::stateJson(status)),
              nlohmann::json({{"state", "cleaning"},
                              {"power", "ON"},
                              {"cleaned", 17},
                              {"suction", 100},
                              {"dust", true}}));
}

struct BadLine {
    std::vector<std::string> arguments;
    const char* message;
};

void PrintTo(const BadLine& c, std::ostream* out) {
    *out << c.arguments.front();
}

class BadCommandLines : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLines, AreUsageErrors) {
    try {
        MqttOptions::parse(GetParam().arguments, nullptr);
        FAIL() << "no usage error";
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()).rfind(GetParam().message, 0), 0U) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadCommandLines,
    ::testing::Values(
        BadLine{{"--broker", "127.0.0.1"}, "option '--broker' wants HOST:PORT"},
        BadLine{{"--broker", ":1883"}, "option '--broker' wants HOST:PORT"},
        BadLine{{"--broker", "localhost:0"}, "option '--broker' wants a whole number from 1"},
        BadLine{{"--robots", "0"}, "option '--robots' wants a whole number from 1 to 2000"},
        BadLine{{"--robots", "2001"}, "option '--robots' wants a whole number from 1 to 2000"},
        BadLine{{"--id", "a/b"}, "option '--id' wants"},
        BadLine{{"--id", "a+"}, "option '--id' wants"},
        BadLine{{"--id", std::string(49, 'a')}, "option '--id' wants"},
        BadLine{{"--discovery-prefix", "ha/#"}, "option '--discovery-prefix' wants"},
        BadLine{{"--discovery-prefix", "/ha"}, "option '--discovery-prefix' wants"},
        BadLine{{"--password", "x"}, "unknown option '--password'"},
        BadLine{{"--password-file", "/nonexistent/pw", "--username", "u"},
                "cannot read the password file '/nonexistent/pw'"},
        BadLine{{"--certfile", "c.pem", "--keyfile", "k.pem"}, "options '--certfile' and"},
        BadLine{{"--cafile", "ca.pem", "--certfile", "c.pem"}, "options '--certfile' and"}));

TEST(MqttOptions, APasswordFromTheEnvironmentNeedsAUser) {
    EXPECT_THROW(MqttOptions::parse({}, "secret"), UsageError);
    const MqttOptions options = MqttOptions::parse({"--username", "u"}, "secret");
    EXPECT_EQ(options.password, std::optional<std::string>("secret"));
}

TEST(MqttOptions, RobotIdsAreTheNameOrNumberedAfterIt) {
    EXPECT_EQ(MqttOptions::parse({"--id", "kit"}, nullptr).robotIds(),
              std::vector<std::string>({"kit"}));
    EXPECT_EQ(MqttOptions::parse({"--id", "kit", "--robots", "3"}, nullptr).robotIds(),
              std::vector<std::string>({"kit-1", "kit-2", "kit-3"}));
    const MqttOptions defaults = MqttOptions::parse({}, nullptr);
    EXPECT_EQ(defaults.broker(), "127.0.0.1:1883");
    EXPECT_EQ(defaults.discoveryPrefix, "homeassistant");
}

// A robot of the fleet on its own simulator: a stop leaves it on and idle,
// and start cleans again, with the suction read off the sweeping unit.
TEST(RobotAgent, StartsAgainAfterAStopAndReportsItsReadings) {
    RobotAgent robot("kit", MapParser::defaultRoom());
    EXPECT_EQ(robot.status().activity, RobotStatus::Activity::docked);
    robot.apply(RobotCommand::start);
    EXPECT_EQ(robot.status().activity, RobotStatus::Activity::cleaning);
    EXPECT_TRUE(eventually([&] { return robot.status().suction >= 50; }, 3s));
    robot.apply(RobotCommand::stop);
    RobotStatus stopped = robot.status();
    EXPECT_EQ(stopped.activity, RobotStatus::Activity::idle);
    EXPECT_TRUE(stopped.on);
    EXPECT_EQ(stopped.suction, 0);
    robot.apply(RobotCommand::start);
    EXPECT_EQ(robot.status().activity, RobotStatus::Activity::cleaning);
    const int cleanedBefore = robot.status().cleanedPercent;
    EXPECT_TRUE(eventually([&] { return robot.status().cleanedPercent > cleanedBefore; }, 5s))
        << "the robot sweeps again after the restart";
    robot.apply(RobotCommand::returnToBase);
    EXPECT_EQ(robot.status().activity, RobotStatus::Activity::docked);
    EXPECT_TRUE(robot.finish(10s));
}

} // namespace
