/*
 * Checks which replies count as an answer to a given request. Each row of a table holds a request,
 * a reply and the verdict, and one parameterised test passes the first two to isAnswerTo. The
 * accepted rows cover plain and worded replies, readings, errors and an unknown request; the
 * refused ones are empty, garbled, overlong, oddly spaced or meant for another request.
 */
#include "SimulatorAnswers.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct AnswerCase {
    const char* name;
    std::string request;
    std::string reply;
    bool answers;
};

void PrintTo(const AnswerCase& entry, std::ostream* out) {
    *out << entry.name;
}

class SimulatorAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(SimulatorAnswers, TellsAnAnswerFromAReplyThatIsNone) {
    const AnswerCase& entry = GetParam();
    EXPECT_EQ(isAnswerTo(entry.request, entry.reply), entry.answers);
}

// 208 characters, still accepted, while the refused long rows have 255 and 256. Defined ahead of
// the table because the table copies it while it is itself being initialised.
const std::string longRow = "ROW 199 " + std::string(200, '.');

const AnswerCase answerCases[] = {
    {"Ok", "MOVE_FORWARD", "OK", true},
    {"OkWithWords", "ROTATE_LEFT", "OK 17 moved", true},
    {"Obstacle", "FIND_OBSTACLE", "OBSTACLE 1 0 0 1", true},
    {"Dust", "FIND_DUST", "DUST 0", true},
    {"Status", "STATUS", "STATUS 16 9 6 7 W 0 15 84", true},
    {"Row", "ROW 3", "ROW 3 #.FFF...*..FF..#", true},
    {"TheLongestRow", "ROW 199", longRow, true},
    {"Error", "STATUS", "ERROR unknown command", true},
    {"RequestWithLineEnd", "PING\n", "OK", true},
    {"UnknownRequestTakesAWellFormedReply", "BEEP", "BEEPED", true},
    {"Empty", "PING", "", false},
    {"Garbage", "MOVE_FORWARD", "\x7f\x01zq%", false},
    {"AnotherRequestsAnswer", "FIND_OBSTACLE", "DUST 1", false},
    {"OkToAReading", "FIND_DUST", "OK", false},
    {"KeywordInsideAWord", "PING", "OKAY", false},
    {"CutAtTheClientsLimit", "PING", "OK" + std::string(253, ' '), false},
    {"LongerThanAnyAnswer", "ROW 3", "ROW 3 " + std::string(250, '.'), false},
    {"TwoBlanks", "FIND_DUST", "DUST  1", false},
    {"LineEndInside", "PING", "OK\nOK", false},
    {"LeadingBlank", "PING", " OK", false},
};

INSTANTIATE_TEST_SUITE_P(Table, SimulatorAnswers, testing::ValuesIn(answerCases),
                         [](const testing::TestParamInfo<AnswerCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
