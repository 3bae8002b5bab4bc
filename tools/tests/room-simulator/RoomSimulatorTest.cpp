/*
 * Plays command datagrams to a simulated room and compares the text replies, which pins down the
 * protocol's exact wording. The command tests feed a fresh simulator the datagrams of one case in
 * order and judge the last reply, so position, heading, sweeper and remembered motion numbers
 * build up within a case but do not reach the next. Other tests hold the running count of cleaned
 * cells against the picture, check the lines a logging wrapper writes, and try a map whose right
 * edge has no wall character.
 */
#include "RoomSimulator.h"

#include "LoggingCommandHandler.h"
#include "MapParser.h"

#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The robot stands in the middle facing up, furniture straight ahead, a dust
// patch up on its left.
const char* const testRoom = "#####\n"
                             "#*F.#\n"
                             "#.^.#\n"
                             "#...#\n"
                             "#####\n";

// Width, height, the robot's column and row, heading, sweeper, cells cleaned, free cells, and the
// dock's column and row. The 3 x 3 interior less the furniture gives the 8. The table of exchanges
// copies this string during start-up, and objects in one file are initialised in the order of
// their definitions, so it must stay above that table.
const std::string startStatus = "STATUS 5 5 2 2 N 0 0 8 2 2";

struct Exchange {
    const char* name;
    std::vector<std::string> datagrams; // sent in order; the last one's reply is checked
    std::string reply;
};

// Left turns numbered 1 to `count`, then number 1 again.
std::vector<std::string> turnsThenTheFirstAgain(int count) {
    std::vector<std::string> datagrams;
    for (int number = 1; number <= count; ++number) {
        datagrams.push_back("ROTATE_LEFT " + std::to_string(number) + "\n");
    }
    // With a count of 4097, 4096 other numbers lie between the two uses of 1 and the table expects
    // the turn to be carried out afresh; with 4096 there are 4095 and it is still known as a
    // repeat.
    datagrams.push_back("ROTATE_LEFT 1\n");
    return datagrams;
}

// GoogleTest finds this through argument-dependent lookup and prints the case's name instead of
// the struct's bytes.
std::ostream& operator<<(std::ostream& out, const Exchange& exchange) {
    return out << exchange.name;
}

class RoomSimulatorCommands : public ::testing::TestWithParam<Exchange> {};

TEST_P(RoomSimulatorCommands, LastReplyMatches) {
    RoomSimulator simulator(MapParser::parse(testRoom, "test room"));
    const Exchange& exchange = GetParam();
    std::string reply;
    for (const std::string& datagram : exchange.datagrams) {
        // Overwritten on each pass, so a wrong reply in the middle goes unnoticed unless it alters
        // the last one.
        reply = simulator.reply(datagram);
    }
    EXPECT_EQ(reply, exchange.reply);
}

// FIND_OBSTACLE answers front, right, back, left relative to the heading: furniture north of the
// start is 1 0 0 0, and after a right turn it is on the left, 0 0 0 1. Sweeping marks the cell the
// robot leaves, so one step back from 2 2 cleans a cell of row 2, not row 3. The zero byte in a
// datagram needs the string constructor with a length, as a plain literal would end there.
const Exchange exchanges[] = {
    {"Ping", {"PING\n"}, "OK"},
    {"PingWithCarriageReturn", {"PING\r\n"}, "OK"},
    {"PingWithoutLineEnd", {"PING"}, "OK"},
    {"PingWithTwoLineEnds", {"PING\n\n"}, "OK"},
    {"ObstacleAhead", {"FIND_OBSTACLE\n"}, "OBSTACLE 1 0 0 0"},
    {"ObstacleOnTheLeftAfterTurningRight",
     {"ROTATE_RIGHT\n", "FIND_OBSTACLE\n"},
     "OBSTACLE 0 0 0 1"},
    {"ObstacleOnTheRightAfterTurningLeft",
     {"ROTATE_LEFT\n", "FIND_OBSTACLE\n"},
     "OBSTACLE 0 1 0 0"},
    {"WallBehindAfterBackingUp", {"MOVE_BACKWARD\n", "FIND_OBSTACLE\n"}, "OBSTACLE 0 0 1 0"},
    {"CornerAfterMoving",
     {"ROTATE_LEFT\n", "MOVE_FORWARD\n", "ROTATE_RIGHT\n", "MOVE_FORWARD\n", "FIND_OBSTACLE\n"},
     "OBSTACLE 1 1 0 1"},
    {"Status", {"STATUS\n"}, startStatus},
    {"ForwardIntoFurnitureStays", {"MOVE_FORWARD\n", "STATUS\n"}, startStatus},
    {"BackwardMovesOneCell", {"MOVE_BACKWARD\n", "STATUS\n"}, "STATUS 5 5 2 3 N 0 0 8 2 2"},
    {"BackwardIntoWallStays",
     {"MOVE_BACKWARD\n", "MOVE_BACKWARD\n", "STATUS\n"},
     "STATUS 5 5 2 3 N 0 0 8 2 2"},
    {"ForwardAfterTurning",
     {"ROTATE_RIGHT\n", "MOVE_FORWARD\n", "STATUS\n"},
     "STATUS 5 5 3 2 E 0 0 8 2 2"},
    {"FourRightTurnsFaceUpAgain",
     {"ROTATE_RIGHT\n", "ROTATE_RIGHT\n", "ROTATE_RIGHT\n", "ROTATE_RIGHT\n", "STATUS\n"},
     startStatus},
    {"LeftTurnFacesWest", {"ROTATE_LEFT\n", "STATUS\n"}, "STATUS 5 5 2 2 W 0 0 8 2 2"},
    {"StopChangesNothing", {"STOP\n", "STATUS\n"}, startStatus},
    {"SweeperOn", {"SWEEPER_ON\n", "STATUS\n"}, "STATUS 5 5 2 2 N 1 0 8 2 2"},
    {"SweepingCleansTheCellLeft",
     {"SWEEPER_ON\n", "MOVE_BACKWARD\n", "STATUS\n"},
     "STATUS 5 5 2 3 N 1 1 8 2 2"},
    {"SweptCellInItsRow", {"SWEEPER_ON\n", "MOVE_BACKWARD\n", "ROW 2\n"}, "ROW 2 #.o.#"},
    {"MovingWithoutSweepingCleansNothing", {"MOVE_BACKWARD\n", "ROW 2\n"}, "ROW 2 #...#"},
    {"SweeperOffCleansNothing",
     {"SWEEPER_ON\n", "SWEEPER_OFF\n", "MOVE_BACKWARD\n", "STATUS\n"},
     "STATUS 5 5 2 3 N 0 0 8 2 2"},
    {"NoDustAtTheStart", {"FIND_DUST\n"}, "DUST 0"},
    {"DustPatch",
     {"ROTATE_LEFT\n", "MOVE_FORWARD\n", "ROTATE_RIGHT\n", "MOVE_FORWARD\n", "FIND_DUST\n"},
     "DUST 1"},
    {"SweptDustIsGone",
     {"SWEEPER_ON\n", "ROTATE_LEFT\n", "MOVE_FORWARD\n", "ROTATE_RIGHT\n", "MOVE_FORWARD\n",
      "MOVE_BACKWARD\n", "MOVE_FORWARD\n", "FIND_DUST\n"},
     "DUST 0"},
    {"TopRow", {"ROW 0\n"}, "ROW 0 #####"},
    {"RowWithDustAndFurniture", {"ROW 1\n"}, "ROW 1 #*F.#"},
    {"RowBelowTheRoom", {"ROW 5\n"}, "ERROR bad row"},
    {"NegativeRow", {"ROW -1\n"}, "ERROR bad row"},
    {"RowThatIsNoNumber", {"ROW x\n"}, "ERROR bad row"},
    {"RowWithTwoNumbers", {"ROW 1 2\n"}, "ERROR bad row"},
    {"NumberedMoveIntoFurniture", {"MOVE_FORWARD 7\n"}, "BLOCKED 7"},
    {"NumberedMoveBackward", {"MOVE_BACKWARD 7\n"}, "MOVED 7"},
    {"NumberedMoveSentAgainSaysSo", {"MOVE_BACKWARD 7\n", "MOVE_BACKWARD 7\n"}, "MOVED 7 AGAIN"},
    {"NumberedMoveSentAgainMovesOnce",
     {"MOVE_BACKWARD 7\n", "MOVE_BACKWARD 7\n", "STATUS\n"},
     "STATUS 5 5 2 3 N 0 0 8 2 2"},
    {"BlockedMoveSentAgain", {"MOVE_FORWARD 7\n", "MOVE_FORWARD 7\n"}, "BLOCKED 7 AGAIN"},
    {"NumberedTurnSentAgainTurnsOnce",
     {"ROTATE_RIGHT 1\n", "ROTATE_RIGHT 1\n", "STATUS\n"},
     "STATUS 5 5 2 2 E 0 0 8 2 2"},
    {"NextNumberTurnsAgain",
     {"ROTATE_RIGHT 1\n", "ROTATE_RIGHT 2\n", "STATUS\n"},
     "STATUS 5 5 2 2 S 0 0 8 2 2"},
    {"DelayedEarlierNumberIsNotCarriedOut",
     {"ROTATE_LEFT 1\n", "ROTATE_LEFT 2\n", "ROTATE_LEFT 1\n", "STATUS\n"},
     "STATUS 5 5 2 2 S 0 0 8 2 2"},
    {"DelayedEarlierNumberSaysSo",
     {"ROTATE_LEFT 1\n", "ROTATE_LEFT 2\n", "ROTATE_LEFT 1\n"},
     "MOVED 1 AGAIN"},
    {"NumberForgottenAfter4096Others", turnsThenTheFirstAgain(4097), "MOVED 1"},
    {"NumberKeptThrough4095Others", turnsThenTheFirstAgain(4096), "MOVED 1 AGAIN"},
    {"NumberReusedByAnotherMotion",
     {"ROTATE_RIGHT 1\n", "ROTATE_LEFT 1\n"},
     "ERROR motion number reused"},
    {"NumberReusedChangesNothing",
     {"MOVE_FORWARD 1\n", "MOVE_BACKWARD 1\n", "STATUS\n"},
     startStatus},
    {"LargestMotionNumber", {"ROTATE_LEFT 4294967295\n"}, "MOVED 4294967295"},
    // One number however it is written: the answer gives it plainly.
    {"NumberWithLeadingZeros", {"ROTATE_LEFT 007\n", "ROTATE_LEFT 7\n"}, "MOVED 7 AGAIN"},
    {"MotionNumberTooLarge", {"ROTATE_LEFT 4294967296\n", "STATUS\n"}, startStatus},
    {"MotionNumberNotDecimal", {"MOVE_BACKWARD 1x\n"}, "ERROR bad motion number"},
    {"MotionNumberSigned", {"MOVE_BACKWARD -1\n"}, "ERROR bad motion number"},
    {"StopTakesNoNumber", {"STOP 3\n"}, "ERROR unexpected argument"},
    {"RowWithoutNumber", {"ROW\n"}, "ERROR missing argument"},
    {"CommandWithArgument", {"PING now\n"}, "ERROR unexpected argument"},
    {"EmptyDatagram", {""}, "ERROR empty command"},
    {"LineEndOnly", {"\n"}, "ERROR empty command"},
    {"LineEndsOnly", {"\r\n\n"}, "ERROR empty command"},
    {"LowerCase", {"move_forward\n"}, "ERROR unknown command"},
    {"UnknownWord", {"HELLO\n"}, "ERROR unknown command"},
    {"LeadingBlank", {" PING\n"}, "ERROR unknown command"},
    {"UnknownCommandsChangeNothing", {"HELLO\n", "MOVE_NOWHERE\n", "STATUS\n"}, startStatus},
    {"NotText", {"\xff\xfe\n"}, "ERROR not text"},
    {"ZeroByteInside", {std::string("PI\0NG\n", 6)}, "ERROR not text"},
    {"TwoCommandsInOneDatagram", {"PING\nPING\n"}, "ERROR not text"},
    {"LongestDatagramIsRead", {std::string(256, 'A')}, "ERROR unknown command"},
    {"OversizedDatagram", {std::string(257, 'A')}, "ERROR command too long"},
    {"HugeDatagram", {std::string(5000, 'A')}, "ERROR command too long"},
};

// The row's name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must not occur twice.
INSTANTIATE_TEST_SUITE_P(Table, RoomSimulatorCommands, ::testing::ValuesIn(exchanges),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

class FixedHandler : public AbstractCommandHandler {
public:
    std::string reply(const std::string&) override { return "OK"; }
};

// The count a benchmark samples every iteration is the picture's, a cell
// cleaned twice counted once, a move with the sweeper off not at all.
TEST(RoomSimulator, CountsTheCleanedCellsAsThePictureShowsThem) {
    RoomSimulator simulator(MapParser::parse(testRoom, "test room"));
    // Each number is the count after its datagram. The first move has the sweeper off and adds
    // nothing; going east from 2 3 to 3 3 cleans 2 3, making 1; coming back cleans 3 3, making 2;
    // going on to 1 3 leaves 2 3 a second time and adds nothing.
    const std::vector<std::pair<std::string, std::size_t>> steps = {
        {"MOVE_BACKWARD\n", 0}, {"SWEEPER_ON\n", 0},   {"ROTATE_RIGHT\n", 0},
        {"MOVE_FORWARD\n", 1},  {"MOVE_FORWARD\n", 1}, // the wall: no move
        {"ROTATE_RIGHT\n", 1},  {"ROTATE_RIGHT\n", 1}, {"MOVE_FORWARD\n", 2},
        {"MOVE_FORWARD\n", 2}, // off a cell cleaned before
        {"SWEEPER_OFF\n", 2},   {"ROTATE_RIGHT\n", 2}, {"MOVE_FORWARD\n", 2}};
    for (const auto& [datagram, cleaned] : steps) {
        simulator.reply(datagram);
        EXPECT_EQ(simulator.cleanedCells(), cleaned) << "after " << datagram;
        // The two counts are compared after each step, so a drift between them shows at the
        // datagram that caused it.
        EXPECT_EQ(simulator.cleanedCells(), simulator.picture().cleanedCells()) << datagram;
    }
}

TEST(LoggingCommandHandler, WritesOneLinePerExchangeAndPassesTheReply) {
    std::ostringstream log;
    LoggingCommandHandler handler(std::make_shared<FixedHandler>(), log);
    EXPECT_EQ(handler.reply("MOVE_FORWARD\n"), "OK");
    EXPECT_EQ(handler.reply(std::string("A\0\xff\r\n", 5)), "OK");
    // Longer than 80 characters, so the log keeps the first 80 and marks the cut with three dots.
    EXPECT_EQ(handler.reply(std::string(100, 'B')), "OK");
    EXPECT_EQ(log.str(), "MOVE_FORWARD -> OK\nA?? -> OK\n" + std::string(80, 'B') + "... -> OK\n");
}

} // namespace

namespace {

// The right edge of the map is wall even where the longest row ends in
// floor: the robot in the last column facing east finds its front blocked
// and stays. A cell east of it read from the grid would be the next row's
// first, here floor, or on the last row past the end of the cells.
struct EdgeCase {
    const char* name;
    const char* map;
    std::string obstacles; // front, right (south), back, left (north)
    std::string status;    // before and after the move
};

std::ostream& operator<<(std::ostream& out, const EdgeCase& c) {
    return out << c.name;
}

class RoomRightEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(RoomRightEdge, IsWall) {
    const EdgeCase& c = GetParam();
    RoomSimulator simulator(MapParser::parse(c.map, "edge room"));
    EXPECT_EQ(simulator.reply("STATUS\n"), c.status);
    EXPECT_EQ(simulator.reply("FIND_OBSTACLE\n"), c.obstacles);
    // An unnumbered move answers OK even when blocked, so only the status after it shows whether
    // the robot stayed.
    EXPECT_EQ(simulator.reply("MOVE_FORWARD\n"), "OK");
    EXPECT_EQ(simulator.reply("STATUS\n"), c.status) << "the robot left the room";
}

// In FirstRow the robot stands at 2 0 facing east, with the edge in front and, to the north, on
// its left: 1 0 0 1. In LastRow the second edge is to the south, on its right: 1 1 0 0.
const EdgeCase edgeCases[] = {
    {"FirstRow", "..>\n...\n...\n", "OBSTACLE 1 0 0 1", "STATUS 3 3 2 0 E 0 0 9 2 0"},
    {"MiddleRow", "...\n..>\n...\n", "OBSTACLE 1 0 0 0", "STATUS 3 3 2 1 E 0 0 9 2 1"},
    {"LastRow", "...\n...\n..>\n", "OBSTACLE 1 1 0 0", "STATUS 3 3 2 2 E 0 0 9 2 2"},
};

INSTANTIATE_TEST_SUITE_P(Table, RoomRightEdge, ::testing::ValuesIn(edgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
