#include "ObstacleSensor.h"

#include "ConsoleCapture.h"
#include "ScriptedNetwork.h"
#include "TCPNetwork.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const ObstacleReading none{0, 0, 0, 0};

struct ReplyCase {
    const char* name;
    std::string reply;
    ObstacleReading reading;
    bool known; // a measured reading, told apart from a failed one
    friend void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }
};

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// Each reply follows a well-formed one, so a malformed reply must answer no
// obstacle rather than the earlier reading.
TEST_P(ReplyTest, ReadsTheReplyByTheRulesOfFormattedInput) {
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 1 1 1 1");
    ObstacleSensor sensor(network);
    sensor.turnOn();
    ASSERT_EQ(sensor.findObstacle(), (ObstacleReading{1, 1, 1, 1}));

    network->setReply(GetParam().reply);
    EXPECT_EQ(sensor.findObstacle(), GetParam().reading);
    EXPECT_EQ(sensor.lastReadingKnown(), GetParam().known);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTest,
    ::testing::Values(
        ReplyCase{"Plain", "OBSTACLE 1 0 0 1", {1, 0, 0, 1}, true},
        ReplyCase{"AllClear", "OBSTACLE 0 0 0 0", none, true},
        ReplyCase{"AnySignCounts", "OBSTACLE 7 0 -3 0", {1, 0, 1, 0}, true},
        ReplyCase{"ExplicitPlusSign", "OBSTACLE +2 0 0 +0", {1, 0, 0, 0}, true},
        ReplyCase{"Int32Limits", "OBSTACLE 2147483647 -2147483648 0 0", {1, 1, 0, 0}, true},
        ReplyCase{"LooseWhiteSpace", " \t OBSTACLE\t1  0\n0   1\r\n", {1, 0, 0, 1}, true},
        ReplyCase{"TrailingWordIgnored", "OBSTACLE 1 0 0 1 extra words", {1, 0, 0, 1}, true},
        ReplyCase{"LettersAfterLastDigit", "OBSTACLE 1 0 0 1abc", {1, 0, 0, 1}, true},
        ReplyCase{"Empty", "", none, false}, ReplyCase{"OnlyWhiteSpace", " \n\t", none, false},
        ReplyCase{"KeywordAlone", "OBSTACLE", none, false},
        ReplyCase{"ThreeValues", "OBSTACLE 1 0 1", none, false},
        ReplyCase{"WordForValue", "OBSTACLE 1 zero 0 1", none, false},
        ReplyCase{"ValueTooLarge", "OBSTACLE 2147483648 0 0 0", none, false},
        ReplyCase{"ValueTooSmall", "OBSTACLE 0 0 0 -2147483649", none, false},
        ReplyCase{"LowerCaseKeyword", "obstacle 1 0 0 1", none, false},
        ReplyCase{"OtherKeyword", "OBSTACLES 1 0 0 1", none, false},
        ReplyCase{"KeywordRunTogether", "OBSTACLE1 0 0 1 1", none, false},
        ReplyCase{"SignWithoutDigits", "OBSTACLE 1 - 0 1", none, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObstacleSensor, ReportsEachOfTheSixteenPlainReadings) {
    const auto network = std::make_shared<ScriptedNetwork>();
    ObstacleSensor sensor(network);
    sensor.turnOn();
    for (int bits = 0; bits < 16; ++bits) {
        const ObstacleReading expected{(bits >> 3) & 1, (bits >> 2) & 1, (bits >> 1) & 1, bits & 1};
        network->setReply("OBSTACLE " + std::to_string(expected[0]) + " " +
                          std::to_string(expected[1]) + " " + std::to_string(expected[2]) + " " +
                          std::to_string(expected[3]));
        EXPECT_EQ(sensor.findObstacle(), expected) << "bits " << bits;
    }
}

TEST(ObstacleSensor, SendsOneRequestPerQueryOnlyWhileOnAndSwitchesSilently) {
    const ConsoleCapture console;
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 0 1 0 0");
    ObstacleSensor sensor(network);

    EXPECT_EQ(sensor.findObstacle(), none); // off: no request at all
    EXPECT_FALSE(sensor.isOn());
    EXPECT_THAT(network->calls(), IsEmpty());

    sensor.turnOn();
    EXPECT_TRUE(sensor.isOn());
    EXPECT_EQ(sensor.findObstacle(), (ObstacleReading{0, 1, 0, 0}));
    EXPECT_EQ(sensor.findObstacle(), (ObstacleReading{0, 1, 0, 0}));

    sensor.turnOff();
    EXPECT_FALSE(sensor.isOn());
    EXPECT_EQ(sensor.findObstacle(), none);
    // Never a connect() or a send().
    EXPECT_THAT(network->calls(),
                ElementsAre("network.request FIND_OBSTACLE", "network.request FIND_OBSTACLE"));
    EXPECT_EQ(console.text(), "");
}

TEST(ObstacleSensor, AWellFormedReplyAfterAMalformedOneIsReportedInFull) {
    const auto network = std::make_shared<ScriptedNetwork>("OBSTACLE 0 0 1 1");
    ObstacleSensor sensor(network);
    sensor.turnOn();
    EXPECT_EQ(sensor.findObstacle(), (ObstacleReading{0, 0, 1, 1}));
    network->setReply("OBSTACLE 1");
    EXPECT_EQ(sensor.findObstacle(), none);
    network->setReply("OBSTACLE 1 1 0 0");
    EXPECT_EQ(sensor.findObstacle(), (ObstacleReading{1, 1, 0, 0}));
}

TEST(ObstacleSensor, FixedReadingIsReportedUnchangedWhileOn) {
    ObstacleSensor sensor(ObstacleReading{0, 2, 0, 0});
    EXPECT_EQ(sensor.findObstacle(), none);
    EXPECT_FALSE(sensor.lastReadingKnown()) << "a sensor that is off measures nothing";
    sensor.turnOn();
    EXPECT_EQ(sensor.findObstacle(), (ObstacleReading{0, 2, 0, 0}));
    EXPECT_TRUE(sensor.lastReadingKnown());
    EXPECT_EQ(sensor.findObstacle(), (ObstacleReading{0, 2, 0, 0}));
}

TEST(ObstacleSensor, WithoutARealAnswerReportsNoObstacle) {
    ObstacleSensor onTcp(std::make_shared<TCPNetwork>("127.0.0.1", 9000));
    ObstacleSensor onNothing(std::shared_ptr<AbstractNetwork>{});
    onTcp.turnOn();
    onNothing.turnOn();
    EXPECT_FALSE(onTcp.lastReadingKnown()) << "nothing read yet";
    EXPECT_EQ(onTcp.findObstacle(), none);
    EXPECT_EQ(onNothing.findObstacle(), none);
    EXPECT_FALSE(onTcp.lastReadingKnown());
    EXPECT_FALSE(onNothing.lastReadingKnown());
}

TEST(ObstacleSensor, AnExceptionFromTheNetworkPassesThrough) {
    const auto network = std::make_shared<ScriptedNetwork>();
    ObstacleSensor sensor(network);
    sensor.turnOn();
    network->respondWith([answered = false](const std::string& /*request*/) mutable {
        if (answered) {
            throw std::runtime_error("down");
        }
        answered = true;
        return std::string("OBSTACLE 1 0 0 0");
    });

    EXPECT_EQ(sensor.findObstacle(), (ObstacleReading{1, 0, 0, 0}));
    EXPECT_THROW(sensor.findObstacle(), std::runtime_error);
    EXPECT_THAT(network->calls(),
                ElementsAre("network.request FIND_OBSTACLE", "network.request FIND_OBSTACLE"));
}

} // namespace
