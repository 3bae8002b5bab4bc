// SPDX-License-Identifier: MIT
// The robot's motor and obstacle sensor on a link that loses or delays one
// datagram, through a relay, to the real room simulator: each motion is
// carried out once and its outcome found out, and a failed reading is told
// from a clear one.

#include "LossyRelay.h"
#include "MapParser.h"
#include "NumberedDriveMotor.h"
#include "ObstacleSensor.h"
#include "RoomSimulator.h"
#include "SimulatedClock.h"
#include "SimulatedRobot.h"
#include "SimulatorClient.h"
#include "SimulatorNetwork.h"
#include "UdpSimulatorServer.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Motion = AbstractWheelEncoder::Motion;
using Way = LossyRelay::Way;
using Fate = LossyRelay::Fate;

// The robot in the middle facing up.
const char* const room = "#####\n"
                         "#...#\n"
                         "#.^.#\n"
                         "#...#\n"
                         "#####\n";

constexpr std::uint32_t firstNumber = 100;
// Up, right, up to (3, 1) facing right, then into the wall.
using Step = void (NumberedDriveMotor::*)();
const std::array<Step, 4> steps = {
    &NumberedDriveMotor::moveForward, &NumberedDriveMotor::rotateRight,
    &NumberedDriveMotor::moveForward, &NumberedDriveMotor::moveForward};
const std::array<Motion, 4> outcomes = {Motion::moved, Motion::moved, Motion::moved,
                                        Motion::blocked};

struct Mishap {
    const char* name;
    Way way;
    std::string starts; // the first datagram that way beginning so, and its copies
    Fate fate;
    int times;          // how many copies of it meet that fate
    int unknownMotions; // how often lastMotion() answers unknown before it knows
    int failedReadings; // how many readings fail
};

std::ostream& operator<<(std::ostream& out, const Mishap& mishap) {
    return out << mishap.name;
}

// The mishap's fate for the first `times` datagrams it names, a pass for
// the rest; called on the relay's thread alone.
LossyRelay::Rule ruleFor(const Mishap& mishap) {
    auto met = std::make_shared<int>(0);
    return [mishap, met](Way way, const std::string& datagram, std::size_t) {
        const bool named =
            way == mishap.way && datagram.rfind(mishap.starts, 0) == 0 &&
            (datagram.size() == mishap.starts.size() || datagram[mishap.starts.size()] == '\n' ||
             datagram[mishap.starts.size()] == ' ');
        if (named && *met < mishap.times) {
            ++*met;
            return mishap.fate;
        }
        return Fate::pass;
    };
}

class LossyLink : public ::testing::TestWithParam<Mishap> {
protected:
    std::shared_ptr<RoomSimulator> simulator =
        std::make_shared<RoomSimulator>(MapParser::parse(room, "test room"));
    UdpSimulatorServer server{simulator, "127.0.0.1", 0};
    LossyRelay relay{static_cast<std::uint16_t>(server.port()), ruleFor(GetParam()), 2500ms};
    std::shared_ptr<AbstractNetwork> network = std::make_shared<SimulatorNetwork>(
        std::make_shared<SimulatorClient>("127.0.0.1", relay.port()));
    NumberedDriveMotor motor{network, firstNumber};
    ObstacleSensor sensor{network};

    // The sensor's reading, read again while it fails; how often it failed.
    int readUntilKnown() {
        int failed = 0;
        for (;;) {
            const ObstacleReading reading = sensor.findObstacle();
            if (sensor.lastReadingKnown()) {
                EXPECT_EQ("OBSTACLE " + std::to_string(reading[0]) + " " +
                              std::to_string(reading[1]) + " " + std::to_string(reading[2]) + " " +
                              std::to_string(reading[3]),
                          simulator->reply("FIND_OBSTACLE"));
                return failed;
            }
            EXPECT_EQ(reading, (ObstacleReading{})) << "a failed reading reads clear";
            ++failed;
        }
    }
};

TEST_P(LossyLink, EachMotionHappensOnceAndIsKnown) {
    const Mishap& mishap = GetParam();
    sensor.turnOn();
    int unknown = 0;
    int failedReadings = readUntilKnown();
    for (std::size_t step = 0; step < steps.size(); ++step) {
        (motor.*steps[step])();
        Motion outcome = motor.lastMotion();
        for (; outcome == Motion::unknown && unknown < 10; outcome = motor.lastMotion()) {
            ++unknown;
        }
        EXPECT_EQ(outcome, outcomes[step]) << "motion " << step;
        failedReadings += readUntilKnown();
    }
    const RoomPicture picture = simulator->picture();
    EXPECT_EQ(picture.robotX, 3);
    EXPECT_EQ(picture.robotY, 1);
    EXPECT_EQ(picture.heading, Heading::east);
    EXPECT_EQ(unknown, mishap.unknownMotions);
    EXPECT_EQ(failedReadings, mishap.failedReadings);
}

// Motion 102 is the second move up, after the turn; the first reading is
// taken before any motion.
const Mishap mishaps[] = {
    {"NoMishap", Way::request, "NOTHING", Fate::lose, 0, 0, 0},
    {"MotionRequestLost", Way::request, "MOVE_FORWARD 102", Fate::lose, 1, 0, 0},
    {"MotionAnswerLost", Way::reply, "MOVED 102", Fate::lose, 1, 0, 0},
    {"MotionAnswerLate", Way::reply, "MOVED 102", Fate::hold, 1, 0, 0},
    {"MotionRequestLate", Way::request, "MOVE_FORWARD 102", Fate::hold, 1, 0, 0},
    {"TurnAnswerLost", Way::reply, "MOVED 101", Fate::lose, 1, 0, 0},
    {"BlockedAnswerLost", Way::reply, "BLOCKED 103", Fate::lose, 1, 0, 0},
    {"EveryAttemptLost", Way::request, "MOVE_FORWARD 102", Fate::lose, 3, 0, 0},
    {"MotionUnknownUntilAskedAgain", Way::request, "MOVE_FORWARD 102", Fate::lose, 6, 1, 0},
    {"AnswersUnknownUntilAskedAgain", Way::reply, "MOVED 102", Fate::lose, 6, 1, 0},
    {"ReadingRequestLost", Way::request, "FIND_OBSTACLE", Fate::lose, 1, 0, 1},
    {"ReadingAnswerLost", Way::reply, "OBSTACLE", Fate::lose, 1, 0, 1},
    {"ReadingAnswerLate", Way::reply, "OBSTACLE", Fate::hold, 1, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, LossyLink, ::testing::ValuesIn(mishaps),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Four rooms joined by doors; the robot starts in the lower left one.
const char* const flat = "###########\n"
                         "#....#....#\n"
                         "#....#....#\n"
                         "#.........#\n"
                         "#....#....#\n"
                         "##.######.#\n"
                         "#....#....#\n"
                         "#.........#\n"
                         "#.^..#....#\n"
                         "###########\n";

// One datagram upset, once: the `nth` request that begins with `command`,
// or its answer, meets `fate`, and so do `times` copies of it in all (the
// motor's repeats of a motion; the next readings, which read the same).
struct Upset {
    const char* name;
    Way way;
    const char* command;
    int nth;
    Fate fate;
    int times;
};

std::ostream& operator<<(std::ostream& out, const Upset& upset) {
    return out << upset.name;
}

LossyRelay::Rule upsetting(const Upset& upset) {
    struct Seen {
        int count = 0;
        std::string target;
        bool answering = false; // the next reply answers the target
        int met = 0;
    };
    auto seen = std::make_shared<Seen>();
    return [upset, seen](Way way, const std::string& datagram, std::size_t) {
        if (way == Way::request) {
            if (seen->target.empty() && datagram.rfind(upset.command, 0) == 0 &&
                ++seen->count == upset.nth) {
                seen->target = datagram;
            }
            seen->answering = datagram == seen->target;
            if (upset.way == Way::request && seen->answering && seen->met < upset.times) {
                ++seen->met;
                return upset.fate;
            }
            return Fate::pass;
        }
        if (upset.way == Way::reply && seen->answering && seen->met < upset.times) {
            ++seen->met;
            seen->answering = false;
            return upset.fate;
        }
        return Fate::pass;
    };
}

std::shared_ptr<RoomSimulator> flatSimulated() {
    return std::make_shared<RoomSimulator>(MapParser::parse(flat, "flat"));
}

// A robot on simulated time, cleaning `room` through a relay with `rule`,
// until it ends by itself (or `limit` of simulated time has passed).
class RobotOnALossyLink {
public:
    RobotOnALossyLink(std::shared_ptr<RoomSimulator> room, LossyRelay::Rule rule,
                      StrategyChoice::Strategy strategy = StrategyChoice::Strategy::map,
                      std::chrono::minutes limit = std::chrono::hours(2))
        : strategy(strategy), limit(limit), simulator(std::move(room)),
          server(simulator, "127.0.0.1", 0),
          relay(static_cast<std::uint16_t>(server.port()), std::move(rule), 2500ms) {}

    // Whether the run ended by itself; the robot's map and the room as it
    // ended.
    bool run() {
        auto clock = std::make_shared<SimulatedClock>();
        SimulatedRobot robot(std::make_shared<SimulatorNetwork>(
                                 std::make_shared<SimulatorClient>("127.0.0.1", relay.port())),
                             {}, RobotDrive{strategy, clock});
        robot.start();
        bool ended = false;
        while (!ended && clock->now() < limit) {
            ended = robot.waitUntilIdle(std::chrono::minutes(1));
        }
        EXPECT_TRUE(robot.finish(20s));
        own = robot.ownMap().value_or(OwnMap{});
        return ended;
    }

    const StrategyChoice::Strategy strategy;
    const std::chrono::minutes limit;
    std::shared_ptr<RoomSimulator> simulator;
    UdpSimulatorServer server;
    LossyRelay relay;
    OwnMap own;
};

// Never "home" with a map that the room disagrees with: at home, every
// cell of the room is clean and the robot stands on its start cell.
void expectNoFalseHome(const OwnMap& own, const RoomPicture& room, int startX, int startY) {
    if (own.progress == OwnMap::Progress::home) {
        EXPECT_EQ(room.cleanedCells(), room.freeCells()) << "home with floor left dirty";
        EXPECT_EQ(room.robotX, startX);
        EXPECT_EQ(room.robotY, startY);
    } else {
        EXPECT_EQ(own.progress, OwnMap::Progress::lost) << "ended neither home nor lost";
    }
}

class MapRobotUpset : public ::testing::TestWithParam<Upset> {};

TEST_P(MapRobotUpset, CleansOnAndEndsHomeWithTheRoomClean) {
    RobotOnALossyLink robot(flatSimulated(), upsetting(GetParam()));
    ASSERT_TRUE(robot.run());
    EXPECT_EQ(robot.own.progress, OwnMap::Progress::home);
    expectNoFalseHome(robot.own, robot.simulator->picture(), 2, 8);
}

const Upset upsets[] = {
    {"NothingLost", Way::request, "NOTHING", 1, Fate::lose, 0},
    {"MoveRequestLost", Way::request, "MOVE_FORWARD", 40, Fate::lose, 1},
    {"MoveAnswerLost", Way::reply, "MOVE_FORWARD", 40, Fate::lose, 1},
    {"MoveAnswerLate", Way::reply, "MOVE_FORWARD", 40, Fate::hold, 1},
    {"MoveRequestLate", Way::request, "MOVE_FORWARD", 40, Fate::hold, 1},
    {"MoveUnknownForAnIteration", Way::request, "MOVE_FORWARD", 40, Fate::lose, 6},
    {"MoveAnswersLostForAnIteration", Way::reply, "MOVE_FORWARD", 40, Fate::lose, 6},
    {"TurnAnswerLost", Way::reply, "ROTATE_", 10, Fate::lose, 1},
    {"ReadingLost", Way::request, "FIND_OBSTACLE", 30, Fate::lose, 1},
    {"ReadingAnswerLate", Way::reply, "FIND_OBSTACLE", 30, Fate::hold, 1},
    {"SweeperSwitchLost", Way::request, "SWEEPER_ON", 2, Fate::lose, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, MapRobotUpset, ::testing::ValuesIn(upsets),
                         [](const auto& info) { return std::string(info.param.name); });

// A wheel that slips: the room turns the robot behind its back at its 30th
// reading. It finds its map disagreeing and ends lost, or cleans on with its
// map still matching the room; never home with the room unclean.
TEST(MapRobotSlipped, EndsLostOrHomeWithTheRoomClean) {
    const std::shared_ptr<RoomSimulator> room = flatSimulated();
    auto readings = std::make_shared<int>(0);
    auto slipped = [room, readings](Way way, const std::string& datagram, std::size_t) {
        if (way == Way::request && datagram.rfind("FIND_OBSTACLE", 0) == 0 && ++*readings == 30) {
            room->reply("ROTATE_LEFT");
        }
        return Fate::pass;
    };
    RobotOnALossyLink robot(room, slipped);
    ASSERT_TRUE(robot.run());
    expectNoFalseHome(robot.own, robot.simulator->picture(), 2, 8);
    EXPECT_EQ(robot.own.progress, OwnMap::Progress::lost);
}

// Bounce keeps no map, but three readings lost in a row do not end its run
// either: it neither turns nor moves on them, and cleans on.
TEST(BounceRobotUpset, CleansOnThroughFailedReadings) {
    RobotOnALossyLink robot(
        flatSimulated(),
        upsetting({"ReadingsLost", Way::request, "FIND_OBSTACLE", 5, Fate::lose, 3}),
        StrategyChoice::Strategy::bounce, std::chrono::minutes(10));
    EXPECT_FALSE(robot.run()) << "bounce ended its run by itself";
    EXPECT_GT(robot.simulator->picture().cleanedCells(), 20U);
}

} // namespace
