// The parts of rvc-mqtt that need no broker.

#include "DiscoveryConfig.h"
#include "MapParser.h"
#include "MqttOptions.h"
#include "MqttTestSupport.h"
#include "RobotCommandReader.h"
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

// Either the command is set and the problem is empty, or the command is missing and the problem
// says why.
struct PayloadCase {
    RobotCommandReader::Topic topic;
    std::string payload;
    std::optional<RobotCommand> command;
    std::string problem;
};

// Prints the size alone, because some payloads of the table hold control bytes or broken UTF-8.
void PrintTo(const PayloadCase& c, std::ostream* out) {
    *out << c.payload.size() << " bytes";
}

class CommandPayloads : public ::testing::TestWithParam<PayloadCase> {};

// Both halves of the result are compared, so a word that is taken must also come without a
// problem, and a refused one without a command.
TEST_P(CommandPayloads, AreTakenOnlyWhenExactlyAWordOfTheirTopic) {
    const auto result = RobotCommandReader::read(GetParam().topic, GetParam().payload);
    EXPECT_EQ(result.command, GetParam().command);
    EXPECT_EQ(result.problem, GetParam().problem);
}

using Topic = RobotCommandReader::Topic;

// The empty problem is part of what is expected, not a placeholder.
PayloadCase taken(Topic topic, const char* payload, RobotCommand command) {
    return {topic, payload, command, ""};
}

// A refusal names the words its topic accepts.
PayloadCase refused(Topic topic, std::string payload, const std::string& problem) {
    // The words depend on the topic and not on the payload, so "start" sent to the power topic is
    // answered with ON and OFF.
    const char* words = topic == Topic::vacuum ? " (accepted: start, stop, pause, return_to_base)"
                                               : " (accepted: ON, OFF)";
    return {topic, std::move(payload), std::nullopt, problem + words};
}

// Words are matched exactly: "off" fails for its case and " start" for its space. A word in valid
// UTF-8 is quoted back, while a lone lead byte, a stray continuation byte, a tab or a DEL makes
// the payload "not text", and only its size is shown. The limit lies between the last two rows: 64
// bytes are still quoted as an unknown command, 65 are oversized.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandPayloads,
    ::testing::Values(
        taken(Topic::vacuum, "start", RobotCommand::start),
        taken(Topic::vacuum, "stop", RobotCommand::stop),
        taken(Topic::vacuum, "pause", RobotCommand::pause),
        taken(Topic::vacuum, "return_to_base", RobotCommand::returnToBase),
        taken(Topic::power, "ON", RobotCommand::powerOn),
        taken(Topic::power, "OFF", RobotCommand::powerOff),
        refused(Topic::power, "off", "an unknown command 'off'"),
        refused(Topic::power, "start", "an unknown command 'start'"),
        refused(Topic::vacuum, "ON", "an unknown command 'ON'"),
        refused(Topic::vacuum, " start", "an unknown command ' start'"),
        refused(Topic::vacuum, "d\xc3\xa9marrer", "an unknown command 'd\xc3\xa9marrer'"),
        refused(Topic::vacuum, "\xc3", "a payload that is not text (1 bytes)"),
        refused(Topic::vacuum, "\x80start", "a payload that is not text (6 bytes)"),
        refused(Topic::vacuum, "st\tart", "a payload that is not text (6 bytes)"),
        refused(Topic::vacuum, "\x7f", "a payload that is not text (1 bytes)"),
        refused(Topic::vacuum, std::string(64, 'a'),
                "an unknown command '" + std::string(64, 'a') + "'"),
        refused(Topic::vacuum, std::string(65, 'a'), "an oversized payload (65 bytes)")));

// The same status is written twice, first while cleaning and then in error, so that only the
// activity decides whether the failure shows.
TEST(StateJson, CarriesEveryReadingAndTheFailureOnlyInError) {
    RobotStatus status;
    status.activity = RobotStatus::Activity::cleaning;
    status.on = true;
    status.cleanedPercent = 17;
    status.suction = 100;
    status.dust = true;
    // A failure text is set although the robot is cleaning. The expected object has no "failure"
    // key, and as whole objects are compared, a key too many fails the test.
    status.failure = "left over";
    status.strategy = "map";
    nlohmann::json expected = {{"state", "cleaning"}, {"power", "ON"}, {"cleaned", 17},
                               {"suction", 100},      {"dust", true},  {"strategy", "map"}};
    // Comparing parsed values leaves the order of the keys and the spacing free.
    EXPECT_EQ(nlohmann::json::parse(DiscoveryConfig::stateJson(status)), expected);

    status.activity = RobotStatus::Activity::error;
    // The quotes inside the text must be escaped in the JSON, or parsing it back would fail.
    status.failure = "the drive motor failed: \"stalled\"";
    expected["state"] = "error";
    expected["failure"] = status.failure;
    EXPECT_EQ(nlohmann::json::parse(DiscoveryConfig::stateJson(status)), expected);
}

// The message is only the beginning of what the error says, so a row may stop before the part it
// does not care about.
struct BadLine {
    std::vector<std::string> arguments;
    const char* message;
};

// Takes the first argument as the row's label, so a row needs at least one argument.
void PrintTo(const BadLine& c, std::ostream* out) {
    *out << c.arguments.front();
}

class BadCommandLines : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLines, AreUsageErrors) {
    try {
        // The null pointer stands for a password variable that is not set.
        MqttOptions::parse(GetParam().arguments, nullptr);
        FAIL() << "no usage error";
    } catch (const UsageError& error) {
        // Searching backwards from position 0 can only match at the start, so a result of 0 means
        // that the error begins with the message.
        EXPECT_EQ(std::string(error.what()).rfind(GetParam().message, 0), 0U) << error.what();
    }
}

// Numbers are tried just outside their range, such as 0 and 2001 robots for 1 to 2000. Among the
// prefixes, "h\xc3" ends inside a character and "\xc0\xaf" is an overlong form of '/', which UTF-8
// forbids. The 'a' after it stands in a literal of its own, as it would otherwise be read as
// another hex digit. The prefix with a zero byte is given its length of 3, or the string would end
// after the 'h'.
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
        BadLine{{"--discovery-prefix", "ha/+/x"}, "option '--discovery-prefix' wants"},
        BadLine{{"--discovery-prefix", "/ha"}, "option '--discovery-prefix' wants"},
        BadLine{{"--discovery-prefix", "ha/"}, "option '--discovery-prefix' wants"},
        BadLine{{"--discovery-prefix", "h\xc3"}, "option '--discovery-prefix' wants"},
        BadLine{{"--discovery-prefix", "h\xc0\xaf"
                                       "a"},
                "option '--discovery-prefix' wants"},
        BadLine{{"--discovery-prefix", "h\na"}, "option '--discovery-prefix' wants"},
        BadLine{{"--discovery-prefix", std::string("h\0a", 3)},
                "option '--discovery-prefix' wants"},
        BadLine{{"--discovery-prefix", std::string(129, 'h')}, "option '--discovery-prefix' wants"},
        BadLine{{"--discovery", "devices"}, "option '--discovery' wants 'entity' or 'device'"},
        BadLine{{"--map-period", "0"}, "option '--map-period' wants a whole number from 1 to 3600"},
        BadLine{{"--map-period", "3601"}, "option '--map-period' wants a whole number from 1"},
        BadLine{{"--forget=yes"}, "option '--forget' takes no value"},
        BadLine{{"--password", "x"}, "unknown option '--password'"},
        BadLine{{"--password-file", "/nonexistent/pw", "--username", "u"},
                "cannot read the password file '/nonexistent/pw'"},
        BadLine{{"--certfile", "c.pem", "--keyfile", "k.pem"}, "options '--certfile' and"},
        BadLine{{"--cafile", "ca.pem", "--certfile", "c.pem"}, "options '--certfile' and"}));

// The second argument is the variable's value. With no user name it is an error and not silently
// ignored; with one it becomes the password.
TEST(MqttOptions, APasswordFromTheEnvironmentNeedsAUser) {
    EXPECT_THROW(MqttOptions::parse({}, "secret"), UsageError);
    const MqttOptions options = MqttOptions::parse({"--username", "u"}, "secret");
    EXPECT_EQ(options.password, std::optional<std::string>("secret"));
}

// The line ends an editor or `echo` leaves go, from the variable as from the
// file; what is inside the password stays.
TEST(MqttOptions, APasswordLosesItsLineEndWhereverItComesFrom) {
    // Each of the four forms goes in both ways, once as the variable and once as the file, and has
    // to come out the same.
    ScratchFolder folder;
    // The \r in the middle shows that only the end is trimmed: "se cr\ret\r\n" loses its last two
    // bytes and keeps the inner one and the space.
    for (const std::string written : {"se cr\ret", "se cr\ret\n", "se cr\ret\r\n", "se cr\ret\r"}) {
        folder.write("password", written);
        EXPECT_EQ(MqttOptions::parse({"--username", "u"}, written.c_str()).password,
                  std::optional<std::string>("se cr\ret"));
        // The variable is unset here, so the password can only have come from the file.
        EXPECT_EQ(MqttOptions::parse(
                      {"--username", "u", "--password-file", folder.file("password")}, nullptr)
                      .password,
                  std::optional<std::string>("se cr\ret"));
    }
}

// What a refused value shows of itself: a readable beginning, every byte
// that would not print escaped, and its size when it was cut.
TEST(MqttOptions, ARefusedValueIsShownCutAndEscaped) {
    // Seven bytes come before the 10000 letters: a, the escape byte, [, 2, J, b and 0xff. That
    // makes the 10007 the message must state.
    const std::string hostile = "a\x1b[2Jb\xff" + std::string(10000, 'c');
    for (const char* option : {"--id", "--discovery-prefix", "--discovery"}) {
        try {
            MqttOptions::parse({option, hostile}, nullptr);
            FAIL() << option << ": no usage error";
        } catch (const UsageError& error) {
            const std::string what = error.what();
            // The doubled backslashes stand for single ones in the message: the escape byte has to
            // appear as the four characters \x1b, so that a terminal does not act on it.
            EXPECT_NE(what.find("'a\\x1b[2Jb\\xffccc"), std::string::npos) << what;
            EXPECT_NE(what.find("... (10007 bytes)'"), std::string::npos) << what;
            // The bound covers the whole message, the option's name and explanation included,
            // however long the value was.
            EXPECT_LT(what.size(), 200U) << what;
        }
    }
}

// Checks the defaults first, then values at the top of their ranges, which must still be accepted:
// 3600 s for the map period and a prefix of exactly the greatest length.
TEST(MqttOptions, TakeTheDiscoveryFormTheMapPeriodAndForget) {
    const MqttOptions defaults = MqttOptions::parse({}, nullptr);
    EXPECT_EQ(defaults.discovery, DiscoveryConfig::Form::entity);
    EXPECT_EQ(defaults.mapPeriodSeconds, 30);
    EXPECT_FALSE(defaults.forget);
    const std::string longest(MqttOptions::maxPrefixLength, 'h');
    const MqttOptions given = MqttOptions::parse({"--discovery", "device", "--map-period", "3600",
                                                  "--forget", "--discovery-prefix", longest},
                                                 nullptr);
    EXPECT_EQ(given.discovery, DiscoveryConfig::Form::device);
    EXPECT_EQ(given.mapPeriodSeconds, 3600);
    EXPECT_TRUE(given.forget);
    EXPECT_EQ(given.discoveryPrefix, longest);
    // A prefix may hold characters beyond ASCII when their UTF-8 is whole: here both bytes of the
    // last letter are present, unlike in the refused "h\xc3".
    EXPECT_EQ(MqttOptions::parse(
                  {"--discovery", "entity", "--discovery-prefix", "maison/d\xc3\xa9"}, nullptr)
                  .discovery,
              DiscoveryConfig::Form::entity);
}

// One robot takes the id as it is; from several on, each gets a number counted from 1, and the
// bare name is not among them.
TEST(MqttOptions, RobotIdsAreTheNameOrNumberedAfterIt) {
    EXPECT_EQ(MqttOptions::parse({"--id", "kit"}, nullptr).robotIds(),
              std::vector<std::string>({"kit"}));
    EXPECT_EQ(MqttOptions::parse({"--id", "kit", "--robots", "3"}, nullptr).robotIds(),
              std::vector<std::string>({"kit-1", "kit-2", "kit-3"}));
    const MqttOptions defaults = MqttOptions::parse({}, nullptr);
    EXPECT_EQ(defaults.broker(), "127.0.0.1:1883");
    EXPECT_EQ(defaults.discoveryPrefix, "homeassistant");
}

} // namespace
