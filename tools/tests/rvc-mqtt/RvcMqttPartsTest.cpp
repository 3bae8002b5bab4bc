// The parts of rvc-mqtt that need no broker.

#include "CaseName.h"
#include "DiscoveryConfig.h"
#include "MapParser.h"
#include "MqttOptions.h"
#include "MqttTestSupport.h"
#include "NoticeCounter.h"
#include "OwnerClaim.h"
#include "RobotCommandReader.h"
#include "RobotStatus.h"
#include "SteadyAt.h"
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

// Checks payload reading, state JSON, option parsing, ownership claims and notice counting by
// calling them directly in the test process. Larger input sets are tables: a case struct holds
// input and expected result, a TEST_P body runs one case, and INSTANTIATE_TEST_SUITE_P lists and
// names the rows. The PrintTo overloads must stay in the namespace of their case structs, because
// GoogleTest finds them by argument-dependent lookup. What would come from outside is passed in: a
// password from the environment is the second argument of MqttOptions::parse, and the notice tests
// hand over time points instead of waiting.
struct PayloadCase {
    RobotCommandReader::Topic topic;
    std::string payload;
    // Empty for a payload that must be refused.
    std::optional<RobotCommand> command;
    // The whole text of the refusal, compared exactly; empty when the payload is taken.
    std::string problem;
};

// Shows only the size, since some payloads hold control bytes or broken UTF-8 that would end up
// raw in the test output.
void PrintTo(const PayloadCase& c, std::ostream* out) {
    *out << c.payload.size() << " bytes";
}

class CommandPayloads : public ::testing::TestWithParam<PayloadCase> {};

// Both halves of the result are compared, so a refusal that still carries a command fails, and so
// does a command that comes with a problem.
TEST_P(CommandPayloads, AreTakenOnlyWhenExactlyAWordOfTheirTopic) {
    const auto result = RobotCommandReader::read(GetParam().topic, GetParam().payload);
    EXPECT_EQ(result.command, GetParam().command);
    EXPECT_EQ(result.problem, GetParam().problem);
}

using Topic = RobotCommandReader::Topic;

// For payloads without a NUL byte: the conversion from const char* would stop at the first one.
PayloadCase taken(Topic topic, const char* payload, RobotCommand command) {
    return {topic, payload, command, ""};
}

// A refusal names the words its topic accepts.
PayloadCase refused(Topic topic, std::string payload, const std::string& problem) {
    // Must match the reader's wording and order exactly, so a new command word has to be added
    // here too. Any topic other than vacuum gets the ON and OFF list; a third topic would need a
    // branch of its own.
    const char* words = topic == Topic::vacuum
                            ? " (accepted: start, stop, pause, return_to_base, carry_to_dock)"
                            : " (accepted: ON, OFF)";
    // For 'off' on the power topic this gives "an unknown command 'off' (accepted: ON, OFF)".
    return {topic, std::move(payload), std::nullopt, problem + words};
}

// Words must match in case and spacing, and a word of one topic is unknown on the other. Valid
// UTF-8 is quoted back, while a lone lead byte, a tab or a DEL makes the payload "not text",
// reported by its size in bytes. The size limit lies between the last two rows: 64 bytes are still
// quoted whole, 65 are refused as oversized.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandPayloads,
    ::testing::Values(
        taken(Topic::vacuum, "start", RobotCommand::start),
        taken(Topic::vacuum, "stop", RobotCommand::stop),
        taken(Topic::vacuum, "pause", RobotCommand::pause),
        taken(Topic::vacuum, "return_to_base", RobotCommand::returnToBase),
        taken(Topic::vacuum, "carry_to_dock", RobotCommand::carryToDock),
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
        refused(Topic::vacuum, std::string(65, 'a'), "an oversized payload (65 bytes)")),
    [](const ::testing::TestParamInfo<PayloadCase>& info) {
        // GoogleTest wants unique names made of letters, digits and underscores. The payload alone
        // cannot give that: "start" and "ON" each stand in two rows, and others hold spaces or raw
        // bytes.
        return caseName(info.index, info.param.payload);
    });

// Whole objects are compared after parsing, so the order of keys does not matter, but a key too
// many or too few fails.
TEST(StateJson, CarriesEveryReadingAndTheFailureOnlyInError) {
    RobotStatus status;
    status.activity = RobotStatus::Activity::cleaning;
    status.on = true;
    status.cleanedPercent = 17;
    status.suction = 100;
    status.dust = true;
    // Set although the activity is not error: the first comparison expects no "failure" key, so a
    // leftover reason must not get out.
    status.failure = "left over";
    status.strategy = "map";
    status.battery = 42;
    status.charging = true;
    nlohmann::json expected = {{"state", "cleaning"}, {"power", "ON"},   {"cleaned", 17},
                               {"suction", 100},      {"dust", true},    {"strategy", "map"},
                               {"battery", 42},       {"charging", true}};
    // No rooms and no job were set, yet both keys are expected: an empty list is sent as [] and
    // not left out.
    expected["rooms"] = nlohmann::json::array();
    expected["job"] = {{"rooms", nlohmann::json::array()}, {"resumable", false}};
    EXPECT_EQ(nlohmann::json::parse(DiscoveryConfig::stateJson(status)), expected);

    status.activity = RobotStatus::Activity::error;
    // The quotes inside the reason must be escaped in the JSON, or parsing it below would fail or
    // give another text.
    status.failure = "the drive motor failed: \"stalled\"";
    expected["state"] = "error";
    // Only the state and the failure differ from the first comparison; the other readings must
    // still be sent during an error.
    expected["failure"] = status.failure;
    EXPECT_EQ(nlohmann::json::parse(DiscoveryConfig::stateJson(status)), expected);
}

// A reason is whatever its writer made of it: a stray byte must not fail the
// state's message.
TEST(StateJson, CarriesAReasonThatIsNotUtf8WithReplacementCharacters) {
    RobotStatus status;
    status.activity = RobotStatus::Activity::error;
    status.failure = "bad \xFF byte";
    std::string json;
    // nlohmann's dump() throws on invalid UTF-8 unless it is given another error handler, so the
    // absence of an exception is itself part of the check.
    ASSERT_NO_THROW(json = DiscoveryConfig::stateJson(status));
    // EF BF BD is U+FFFD in UTF-8: the one stray byte becomes one replacement character and the
    // text around it stays.
    EXPECT_EQ(nlohmann::json::parse(json).at("failure"), "bad \xEF\xBF\xBD byte");
}

struct BadLine {
    // Must hold at least one argument, since PrintTo takes the front one.
    std::vector<std::string> arguments;
    // Only the beginning of the expected message, so a row need not repeat the rest of the
    // wording.
    const char* message;
};

void PrintTo(const BadLine& c, std::ostream* out) {
    *out << c.arguments.front();
}

class BadCommandLines : public ::testing::TestWithParam<BadLine> {};

// Only UsageError is caught: an exception of another type leaves the body and GoogleTest reports
// it as a failure.
TEST_P(BadCommandLines, AreUsageErrors) {
    try {
        MqttOptions::parse(GetParam().arguments, nullptr);
        FAIL() << "no usage error";
    } catch (const UsageError& error) {
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // full message is shown when it fails.
        EXPECT_EQ(std::string(error.what()).rfind(GetParam().message, 0), 0U) << error.what();
    }
}

// Numeric options are tried just outside their range, such as 0 and 2001 for 1 to 2000. An id
// ending in a dash and digits is refused whether or not --robots or --forget stands beside it. Two
// literals need their odd form: "h\xc0\xaf" is kept apart from "a" because the hex escape would
// swallow that letter, and the prefix with a NUL gives its length 3 because it would otherwise end
// after "h".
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
        BadLine{{"--id", "kit-1"}, "option '--id' may not end in '-' and digits"},
        BadLine{{"--id", "kit-007", "--robots", "2"}, "option '--id' may not end in '-' and"},
        BadLine{{"--id", "kit-1", "--forget"}, "option '--id' may not end in '-' and digits"},
        BadLine{{"--discovery-prefix", "$SYS"}, "option '--discovery-prefix' wants"},
        BadLine{{"--discovery-prefix", "$share/ha"}, "option '--discovery-prefix' wants"},
        BadLine{{"--session", "0"}, "option '--session' wants a whole number from 1 to 3600"},
        BadLine{{"--session", "3601"}, "option '--session' wants a whole number from 1 to 3600"},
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
        BadLine{{"--cafile", "ca.pem", "--certfile", "c.pem"}, "options '--certfile' and"}),
    [](const ::testing::TestParamInfo<BadLine>& info) {
        std::string line;
        for (const std::string& argument : info.param.arguments) {
            // Cutting each argument to 12 characters keeps the 49 and 129 character values from
            // making huge test names. "--discovery-prefix" becomes "--discovery-", so a name does
            // not always show the full option.
            line += argument.substr(0, 12);
        }
        // The index keeps rows apart whose shortened arguments give the same text.
        return caseName(info.index, line);
    });

TEST(MqttOptions, APasswordFromTheEnvironmentNeedsAUser) {
    // The second argument is the password from the environment; the other tests pass nullptr for
    // none. A password without a user is refused, not ignored.
    EXPECT_THROW(MqttOptions::parse({}, "secret"), UsageError);
    const MqttOptions options = MqttOptions::parse({"--username", "u"}, "secret");
    EXPECT_EQ(options.password, std::optional<std::string>("secret"));
}

// The line ends an editor or `echo` leaves go, from the variable as from the
// file; what is inside the password stays.
TEST(MqttOptions, APasswordLosesItsLineEndWhereverItComesFrom) {
    ScratchFolder folder;
    // No line end, then LF, CRLF and a lone CR. The CR inside the password must survive, so
    // removing every CR would fail here just as removing none would.
    for (const std::string written : {"se cr\ret", "se cr\ret\n", "se cr\ret\r\n", "se cr\ret\r"}) {
        folder.write("password", written);
        // The same text goes through both sources, first the variable and then the file, and both
        // must give the same password.
        EXPECT_EQ(MqttOptions::parse({"--username", "u"}, written.c_str()).password,
                  std::optional<std::string>("se cr\ret"));
        EXPECT_EQ(MqttOptions::parse(
                      {"--username", "u", "--password-file", folder.file("password")}, nullptr)
                      .password,
                  std::optional<std::string>("se cr\ret"));
    }
}

// What a refused value shows of itself: a readable beginning, every byte
// that would not print escaped, and its size when it was cut.
TEST(MqttOptions, ARefusedValueIsShownCutAndEscaped) {
    // Seven bytes before the 10000 letters, hence the 10007 expected below. They include an escape
    // sequence that would clear a terminal and a byte that is not valid UTF-8.
    const std::string hostile = "a\x1b[2Jb\xff" + std::string(10000, 'c');
    for (const char* option : {"--id", "--discovery-prefix", "--discovery"}) {
        try {
            MqttOptions::parse({option, hostile}, nullptr);
            // FAIL returns from the whole test, so the options after this one are not tried.
            FAIL() << option << ": no usage error";
        } catch (const UsageError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find("'a\\x1b[2Jb\\xffccc"), std::string::npos) << what;
            // The size is that of the value as given, not of the escaped or shortened text.
            EXPECT_NE(what.find("... (10007 bytes)'"), std::string::npos) << what;
            // Bounds the whole message, so a huge argument cannot flood the error output.
            EXPECT_LT(what.size(), 200U) << what;
        }
    }
}

TEST(MqttOptions, TakeTheDiscoveryFormTheMapPeriodAndForget) {
    const MqttOptions defaults = MqttOptions::parse({}, nullptr);
    EXPECT_EQ(defaults.discovery, DiscoveryConfig::Form::entity);
    EXPECT_EQ(defaults.mapPeriodSeconds, 30);
    EXPECT_FALSE(defaults.forget);
    // The longest prefix that must still be taken; the table of bad command lines refuses one of
    // 129 characters.
    const std::string longest(MqttOptions::maxPrefixLength, 'h');
    const MqttOptions given = MqttOptions::parse({"--discovery", "device", "--map-period", "3600",
                                                  "--forget", "--discovery-prefix", longest},
                                                 nullptr);
    EXPECT_EQ(given.discovery, DiscoveryConfig::Form::device);
    // 3600 is the upper end of the range and still allowed; 3601 is refused in the table above.
    EXPECT_EQ(given.mapPeriodSeconds, 3600);
    EXPECT_TRUE(given.forget);
    EXPECT_EQ(given.discoveryPrefix, longest);
    // A slash inside the prefix and a letter outside ASCII are fine, unlike a slash at either end.
    // The prefix is tested by parse() not throwing; the comparison itself looks only at the form.
    EXPECT_EQ(MqttOptions::parse(
                  {"--discovery", "entity", "--discovery-prefix", "maison/d\xc3\xa9"}, nullptr)
                  .discovery,
              DiscoveryConfig::Form::entity);
}

TEST(MqttOptions, IdsMayHoldDashesAndDigitsButNotEndInADashAndDigits) {
    // Near misses of the refused ending: a dash without digits, digits without a dash, or a letter
    // between them. With several robots an id gets "-1", "-2" and so on, so a base id "kit-1"
    // would equal the first robot of "kit".
    for (const char* id : {"kit", "kit-", "kit2", "kit-a1", "-", "2-kit", "a_1", "kit--x"}) {
        EXPECT_EQ(MqttOptions::parse({"--id", id}, nullptr).id, id);
    }
    EXPECT_EQ(MqttOptions::parse({}, nullptr).sessionSeconds, 60);
    EXPECT_EQ(MqttOptions::parse({"--session", "5"}, nullptr).sessionSeconds, 5);
}

TEST(MqttOptions, RobotIdsAreTheNameOrNumberedAfterIt) {
    // A single robot keeps the bare id; with three, the numbers start at 1 and the bare id is not
    // among them.
    EXPECT_EQ(MqttOptions::parse({"--id", "kit"}, nullptr).robotIds(),
              std::vector<std::string>({"kit"}));
    EXPECT_EQ(MqttOptions::parse({"--id", "kit", "--robots", "3"}, nullptr).robotIds(),
              std::vector<std::string>({"kit-1", "kit-2", "kit-3"}));
    const MqttOptions defaults = MqttOptions::parse({}, nullptr);
    EXPECT_EQ(defaults.broker(), "127.0.0.1:1883");
    EXPECT_EQ(defaults.discoveryPrefix, "homeassistant");
}

struct ClaimOrder {
    const char* name;
    OwnerClaim first;
    OwnerClaim second;
    // The test expects the opposite verdict when the claims are swapped, so the two must differ in
    // number or instance: of two equal claims neither wins, and such a row would fail either way.
    bool secondWins;
};

void PrintTo(const ClaimOrder& c, std::ostream* out) {
    *out << c.name;
}

// Leaves the fresh flag at its default; the rows differ only in the four values given here.
OwnerClaim claimOf(std::int64_t number, const char* instance, int robots, const char* prefix) {
    OwnerClaim claim;
    claim.number = number;
    claim.instance = instance;
    claim.robots = robots;
    claim.discoveryPrefix = prefix;
    return claim;
}

class ClaimOrders : public ::testing::TestWithParam<ClaimOrder> {};

// Every program must come to the same verdict on two claims, whichever it holds.
TEST_P(ClaimOrders, TheHigherNumberWinsAndTheInstanceBreaksATie) {
    const ClaimOrder& order = GetParam();
    EXPECT_EQ(order.second.winsOver(order.first), order.secondWins);
    // Exactly one of the two must win. If both programs thought they had won, both would go on
    // serving, and if neither did, both would yield.
    EXPECT_EQ(order.first.winsOver(order.second), !order.secondWins);
    // And so it stays after the broker has carried them.
    const auto first = OwnerClaim::read(order.first.payload(), 3);
    // The 3 is the largest number of robots the reader accepts, so a row with more would be read
    // as no claim.
    const auto second = OwnerClaim::read(order.second.payload(), 3);
    // Has to stop the test here, as the lines below dereference both results.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->winsOver(*first), order.secondWins);
    EXPECT_EQ(second->robots, order.second.robots);
    EXPECT_EQ(second->discoveryPrefix, order.second.discoveryPrefix);
}

// The number is compared first: 101 from "a pid 1" beats 100 from "b pid 9", although "b" sorts
// later. Only at equal numbers does the instance count, and the one that sorts later wins: "b pid
// 7" over "a pid 7", and "a pid 8" over "a pid 7". Robots and prefix have no say.
INSTANTIATE_TEST_SUITE_P(
    Table, ClaimOrders,
    ::testing::Values(ClaimOrder{"HigherNumber", claimOf(100, "a pid 2", 1, "ha"),
                                 claimOf(101, "a pid 1", 3, "ha"), true},
                      ClaimOrder{"LowerNumber", claimOf(101, "a pid 1", 1, "ha"),
                                 claimOf(100, "b pid 9", 1, "ha"), false},
                      ClaimOrder{"SameNumberOtherHost", claimOf(100, "a pid 7", 1, "ha"),
                                 claimOf(100, "b pid 7", 2, "x"), true},
                      ClaimOrder{"SameNumberLowerPid", claimOf(100, "a pid 8", 1, "ha"),
                                 claimOf(100, "a pid 7", 1, "ha"), false},
                      ClaimOrder{"FreshOrNotTheNumberDecides", claimOf(2, "a pid 8", 1, "ha"),
                                 claimOf(1, "z pid 7", 1, "ha"), false}),
    [](const ::testing::TestParamInfo<ClaimOrder>& info) { return info.param.name; });

// Input from anyone who may publish on the broker: whatever is not a claim
// within bounds is none.
TEST(OwnerClaim, WhatIsNotAClaimWithinItsBoundsIsNone) {
    // Already as long as a whole payload may be, so the JSON around it takes the last row over the
    // limit.
    const std::string big(OwnerClaim::maxPayload, 'x');
    // After a few texts of the wrong shape, each row spoils one thing in an otherwise valid claim:
    // a field missing, of the wrong type, empty or out of range. The top claim number is
    // 18446744073709551615, which would turn into -1 in a signed 64-bit integer; likewise
    // 2147483648 robots do not fit a signed 32-bit one. With the limit of 3 passed below, 4 robots
    // are one too many.
    for (
        const std::string& payload :
        {std::string("pid 12, started 1766000000000000"), std::string("{}"), std::string("[1]"),
         std::string(""),
         std::string(R"({"fresh":false,"claim":"1","instance":"x","robots":1,"prefix":"ha"})"),
         std::string(R"({"fresh":false,"claim":1,"instance":"x","robots":1})"),
         std::string(R"({"claim":1,"instance":"x","robots":1,"prefix":"ha"})"),
         std::string(R"({"fresh":"no","claim":1,"instance":"x","robots":1,"prefix":"ha"})"),
         std::string(R"({"fresh":false,"claim":0,"instance":"x","robots":1,"prefix":"ha"})"),
         std::string(
             R"({"fresh":false,"claim":9007199254740992,"instance":"x","robots":1,"prefix":"ha"})"),
         std::string(
             R"({"fresh":false,"claim":18446744073709551615,"instance":"x","robots":1,"prefix":"ha"})"),
         std::string(R"({"fresh":false,"claim":1,"instance":"x","robots":4,"prefix":"ha"})"),
         std::string(R"({"fresh":false,"claim":1,"instance":"x","robots":0,"prefix":"ha"})"),
         std::string(
             R"({"fresh":false,"claim":1,"instance":"x","robots":2147483648,"prefix":"ha"})"),
         std::string(R"({"fresh":false,"claim":1,"instance":"","robots":1,"prefix":"ha"})"),
         R"({"fresh":false,"claim":1,"instance":")" +
             std::string(OwnerClaim::maxInstance + 1, 'i') + R"(","robots":1,"prefix":"ha"})",
         R"({"fresh":false,"claim":1,"instance":"x","robots":1,"prefix":")" + big + R"("})"}) {
        // Only the first 80 characters are shown, since the last rows are long.
        EXPECT_FALSE(OwnerClaim::read(payload, 3)) << payload.substr(0, 80);
    }
    // A program's first claim has number 1 and is marked fresh; its 2 robots are within the limit
    // of 3 used to read it back.
    const OwnerClaim mine = OwnerClaim::ofThisProgram(2, "ha");
    EXPECT_EQ(mine.number, 1);
    EXPECT_TRUE(mine.fresh);
    const auto read = OwnerClaim::read(mine.payload(), 3);
    ASSERT_TRUE(read);
    // A program's own claim, read back from its payload, must not beat the one it holds, or the
    // program would take itself for a rival.
    EXPECT_FALSE(read->winsOver(mine));
    EXPECT_FALSE(mine.winsOver(*read));
}

// Notices of one key at the given seconds, and what is told and summed up
// when due() is asked at the given seconds.
struct NoticeCase {
    const char* name;
    // In ascending order, like the looks: the test merges both lists in one pass and does not sort
    // them.
    std::vector<double> notices;
    std::vector<double> looks;
    // One entry per notice, in the same order.
    std::vector<bool> told;
    std::vector<std::size_t> sums; // one per look: 0 for nothing summed up
};

void PrintTo(const NoticeCase& c, std::ostream* out) {
    *out << c.name;
}

class NoticeCounts : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(NoticeCounts, TellTheFirstAndSumTheRestAtMostOnceAPeriod) {
    const NoticeCase& c = GetParam();
    NoticeCounter counter(10s);
    const auto at = steadyAt;
    // Notices and looks in the order of their times, looks first at a tie.
    std::vector<bool> told;
    std::vector<std::size_t> sums;
    std::size_t notice = 0;
    for (const double look : c.looks) {
        // Strictly less, so a notice at the very second of a look is noted only after that look.
        for (; notice < c.notices.size() && c.notices[notice] < look; ++notice) {
            told.push_back(counter.note("rvc/kit/command", at(c.notices[notice])));
        }
        const auto due = counter.due(at(look));
        // Only one key is used, so one entry at most may come back; the next line reads just the
        // front one.
        ASSERT_LE(due.size(), 1U);
        sums.push_back(due.empty() ? 0 : due.front().second);
    }
    // Notes what falls at or after the last look, so that told has an entry for every notice of
    // the case.
    for (; notice < c.notices.size(); ++notice) {
        told.push_back(counter.note("rvc/kit/command", at(c.notices[notice])));
    }
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(sums, c.sums);
}

// In the flood, the notice at 0 is told and those at 1, 2 and 3 are counted; the look at 5 is too
// early and the one at 10 sums up 3. That starts a new period, so 11 and 12 are counted, not told,
// and summed up at 20. In the quiet case the look at 10 sums up 1 and the look at 20 finds
// nothing, which ends the matter: the notice at 25 is told again.
INSTANTIATE_TEST_SUITE_P(
    Table, NoticeCounts,
    ::testing::Values(NoticeCase{"OneAlone", {0}, {5, 10, 20}, {true}, {0, 0, 0}},
                      NoticeCase{"AFloodIsSummedOnceAPeriod",
                                 {0, 1, 2, 3, 11, 12},
                                 {5, 10, 15, 20},
                                 {true, false, false, false, false, false},
                                 {0, 3, 0, 2}},
                      NoticeCase{"AfterAQuietPeriodToldInFull",
                                 {0, 1, 25},
                                 {10, 20, 30},
                                 {true, false, true},
                                 {1, 0, 0}},
                      NoticeCase{
                          "NotSummedBeforeItsPeriod", {0, 9.9}, {9.95, 10}, {true, false}, {0, 1}}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return info.param.name; });

TEST(NoticeCounter, KeepsEachKeyApart) {
    NoticeCounter counter(10s);
    // The clock's epoch serves as zero; only the distances between the times matter.
    const NoticeCounter::Clock::time_point start;
    EXPECT_TRUE(counter.note("a", start));
    EXPECT_TRUE(counter.note("b", start + 1s));
    EXPECT_FALSE(counter.note("a", start + 2s));
    // The period of "a" ends here with one notice held back. "b" was told a second later and has
    // nothing held back, so it must not appear.
    const auto due = counter.due(start + 10s);
    ASSERT_EQ(due.size(), 1U);
    EXPECT_EQ(due.front(), std::make_pair(std::string("a"), std::size_t{1}));
}

} // namespace
