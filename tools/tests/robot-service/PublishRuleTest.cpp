/*
 * Tests when a robot's status and its room picture are due to be published, and how command words
 * map to commands and back. The rule is told what was published and when, then asked about a new
 * value at a later time. Times are passed in as arguments, so the tables can step over an hour
 * without waiting. Resetting the rule makes it treat the next status and picture as the first
 * ones.
 */
#include "PublishRule.h"

#include "RobotCommand.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Activity = RobotStatus::Activity;
using Clock = PublishRule::Clock;

constexpr auto heartbeat = 5s;
constexpr auto mapPeriod = 2s;

// Two calls with the same arguments give equal statuses, which the "unchanged" cases rely on. The
// robot counts as on in every activity but docked.
RobotStatus statusOf(Activity activity, int cleanedPercent = 10) {
    RobotStatus status;
    status.activity = activity;
    status.on = activity != Activity::docked;
    status.cleanedPercent = cleanedPercent;
    return status;
}

// A room of three cells in one row. Only the robot's position varies, so pictures 0 and 1 differ
// in nothing else and the change must be seen from that alone.
RoomPicture pictureAt(int robotX) {
    RoomPicture picture;
    picture.width = 3;
    picture.height = 1;
    picture.rows = {"..."};
    picture.robotX = robotX;
    return picture;
}

// One question to the rule: the status published before, or none if empty, the status now, the
// time between the two and whether publishing is due.
struct StateCase {
    const char* name;
    std::optional<RobotStatus> published;
    RobotStatus now;
    Clock::duration since;
    bool due;
};

void PrintTo(const StateCase& entry, std::ostream* out) {
    *out << entry.name;
}

class StateRule : public testing::TestWithParam<StateCase> {};

TEST_P(StateRule, SaysWhenAStatusIsDue) {
    PublishRule rule(heartbeat, mapPeriod);
    // The clock is read once and `since` is added to that moment, so a case lands exactly on its
    // limit however slowly the test runs.
    const Clock::time_point then = Clock::now();
    if (GetParam().published) {
        rule.statePublished(*GetParam().published, then);
    }
    EXPECT_EQ(rule.stateDue(GetParam().now, then + GetParam().since), GetParam().due);
}

// A changed status is due at once, even if only the percentage went from 10 to 11. An unchanged
// one is due again only while cleaning or returning, once the 5 s heartbeat is reached: 4999 ms is
// too early and 5 s is enough. Idle and paused robots stay quiet even after an hour.
INSTANTIATE_TEST_SUITE_P(
    Table, StateRule,
    testing::Values(
        StateCase{"First", std::nullopt, statusOf(Activity::docked), 0s, true},
        StateCase{"Unchanged", statusOf(Activity::idle), statusOf(Activity::idle), 1h, false},
        StateCase{"Changed", statusOf(Activity::idle), statusOf(Activity::cleaning), 0s, true},
        StateCase{"ReadingChanged", statusOf(Activity::cleaning, 10),
                  statusOf(Activity::cleaning, 11), 0s, true},
        StateCase{"CleaningBeforeTheHeartbeat", statusOf(Activity::cleaning),
                  statusOf(Activity::cleaning), 4999ms, false},
        StateCase{"CleaningAtTheHeartbeat", statusOf(Activity::cleaning),
                  statusOf(Activity::cleaning), 5s, true},
        StateCase{"ReturningAtTheHeartbeat", statusOf(Activity::returning),
                  statusOf(Activity::returning), 5s, true},
        StateCase{"PausedHasNoHeartbeat", statusOf(Activity::paused), statusOf(Activity::paused),
                  1h, false}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// As `StateCase`, with one more input: whether the robot is still cleaning, which decides if the
// map period applies.
struct MapCase {
    const char* name;
    std::optional<RoomPicture> published;
    RoomPicture now;
    bool cleaning;
    Clock::duration since;
    bool due;
};

void PrintTo(const MapCase& entry, std::ostream* out) {
    *out << entry.name;
}

class MapRule : public testing::TestWithParam<MapCase> {};

TEST_P(MapRule, SaysWhenAMapIsDue) {
    PublishRule rule(heartbeat, mapPeriod);
    const Clock::time_point then = Clock::now();
    if (GetParam().published) {
        rule.mapPublished(*GetParam().published, then);
    }
    EXPECT_EQ(rule.mapDue(GetParam().now, GetParam().cleaning, then + GetParam().since),
              GetParam().due);
}

// While cleaning, a changed picture waits for the 2 s period: not due at 1999 ms, due at 2 s. Once
// cleaning has stopped the period no longer holds a change back, so the final room goes out at 0
// s. An unchanged picture is not due in either state, even after an hour, since maps have no
// heartbeat.
INSTANTIATE_TEST_SUITE_P(
    Table, MapRule,
    testing::Values(MapCase{"First", std::nullopt, pictureAt(0), true, 0s, true},
                    MapCase{"Unchanged", pictureAt(0), pictureAt(0), true, 1h, false},
                    MapCase{"ChangedWithinThePeriod", pictureAt(0), pictureAt(1), true, 1999ms,
                            false},
                    MapCase{"ChangedAfterThePeriod", pictureAt(0), pictureAt(1), true, 2s, true},
                    MapCase{"FinalRoomOnceStopped", pictureAt(0), pictureAt(1), false, 0s, true},
                    MapCase{"UnchangedOnceStopped", pictureAt(1), pictureAt(1), false, 1h, false}),
    [](const testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// The same status and picture are asked about at the very moment they were published. Without the
// reset neither would be due, so both answers show that it cleared what was remembered.
TEST(PublishRule, ForgetsWhatWasPublishedOnReset) {
    PublishRule rule(heartbeat, mapPeriod);
    const Clock::time_point now = Clock::now();
    rule.statePublished(statusOf(Activity::idle), now);
    rule.mapPublished(pictureAt(0), now);
    rule.reset();
    EXPECT_TRUE(rule.stateDue(statusOf(Activity::idle), now));
    EXPECT_TRUE(rule.mapDue(pictureAt(0), true, now));
}

struct WordCase {
    RobotCommand command;
    const char* word;
};

void PrintTo(const WordCase& entry, std::ostream* out) {
    *out << entry.word;
}

class CommandWords : public testing::TestWithParam<WordCase> {};

TEST_P(CommandWords, NameTheirCommandBothWays) {
    // Making a string of the result compares characters, which comparing two C strings by pointer
    // would not do.
    EXPECT_EQ(std::string(commandWord(GetParam().command)), GetParam().word);
    EXPECT_EQ(commandNamed(GetParam().word), GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandWords,
                         testing::Values(WordCase{RobotCommand::start, "start"},
                                         WordCase{RobotCommand::stop, "stop"},
                                         WordCase{RobotCommand::pause, "pause"},
                                         WordCase{RobotCommand::returnToBase, "return_to_base"},
                                         WordCase{RobotCommand::carryToDock, "carry_to_dock"},
                                         WordCase{RobotCommand::powerOn, "power_on"},
                                         WordCase{RobotCommand::powerOff, "power_off"}),
                         [](const testing::TestParamInfo<WordCase>& info) {
                             // The words consist of letters and underscores only, so they can
                             // serve as test names unchanged.
                             return std::string(info.param.word);
                         });

// Words must match exactly. The list tries an empty word, a capital, a trailing space, an
// enumerator's spelling, a hyphen for the underscore and a word that is only part of a command.
TEST(CommandWords, NameNothingElse) {
    for (const char* other : {"", "Start", "start ", "returnToBase", "power-on", "dock"}) {
        EXPECT_FALSE(commandNamed(other)) << other;
    }
}

} // namespace
