// SPDX-License-Identifier: MIT
// When the bridge announces its robots, without a broker or a clock: what
// a connection, a birth message, a pause and the time passing leave under
// way and waiting, and which robots each step takes.

#include "AnnouncementSchedule.h"

#include "SteadyAt.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = AnnouncementSchedule::Clock;

// Counted from the beginning of the last announcement, not its end: one begun at 0 holds the next
// back until 5, however soon its robots were done.
constexpr auto gap = 5s;
// With the 5 robots used below, an announcement takes three steps: robots 0 to 2, 2 to 4 and 4 to
// 5, the end not included.
constexpr std::size_t perStep = 2;

// One row of a case: a call on the schedule together with the state expected right after it.
struct Step {
    // ask calls ask(true), for everything, and askConfigs calls ask(false), for the configs alone.
    enum class Kind { connected, disconnected, ask, askConfigs, pause, resume, beginWaiting, step };
    Kind kind = Kind::step;
    // Passed on only by connected, ask, askConfigs and beginWaiting; the other calls take no time,
    // and there it just helps to read the table.
    double seconds = 0; // now
    // After the step: under way, runnable, of everything (while under way),
    // and since when one waits (negative: none).
    bool underway = false;
    bool runnable = false;
    // For Kind::step this is compared with the value before the call, for the other kinds with the
    // value after it.
    bool everything = false;
    // A point on the same time line as seconds, not a duration: an ask at 3 after a beginning at 0
    // gives 5, not 2.
    double waitingUntil = -1;
    // Kind::step: the robots it took, of 5.
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The state after a step, for the table's rows.
Step after(Step::Kind kind, double seconds, bool underway, bool runnable, bool everything,
           double waitingUntil = -1) {
    Step step;
    step.kind = kind;
    step.seconds = seconds;
    step.underway = underway;
    step.runnable = runnable;
    step.everything = everything;
    step.waitingUntil = waitingUntil;
    return step;
}

// A row for Kind::step. Taking robot 5 of 5 finishes the announcement, so under way and runnable
// both follow from end < 5. A step while paused cannot be written this way, since the two would
// differ.
Step robots(double seconds, std::size_t begin, std::size_t end, bool everything,
            double waitingUntil = -1) {
    Step step = after(Step::Kind::step, seconds, end < 5, end < 5, everything, waitingUntil);
    step.begin = begin;
    step.end = end;
    return step;
}

struct ScheduleCase {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const ScheduleCase& c, std::ostream* out) {
    *out << c.name;
}

class ScheduleSteps : public ::testing::TestWithParam<ScheduleCase> {};

// Plays a case's rows in order on one schedule, so each row builds on the state the earlier ones
// left. The checks after the switch run for every kind of row.
TEST_P(ScheduleSteps, LeaveUnderWayAndWaitingWhatTheyShould) {
    AnnouncementSchedule schedule(gap, perStep);
    int number = 0;
    for (const Step& step : GetParam().steps) {
        // Numbers the rows from 1 in failure messages, since all rows fail at the same source
        // lines.
        SCOPED_TRACE("step " + std::to_string(++number));
        // Read before the call because the step that takes the last robot ends the announcement,
        // and afterwards there is none to ask about.
        const bool everythingBefore = schedule.everything();
        switch (step.kind) {
        case Step::Kind::connected:
            schedule.connected(steadyAt(step.seconds));
            break;
        case Step::Kind::disconnected:
            schedule.disconnected();
            break;
        case Step::Kind::ask:
            schedule.ask(true, steadyAt(step.seconds));
            break;
        case Step::Kind::askConfigs:
            schedule.ask(false, steadyAt(step.seconds));
            break;
        case Step::Kind::pause:
            schedule.pause();
            break;
        case Step::Kind::resume:
            schedule.resume();
            break;
        case Step::Kind::beginWaiting:
            schedule.beginWaiting(steadyAt(step.seconds));
            break;
        case Step::Kind::step: {
            const AnnouncementSchedule::Step taken = schedule.step(5);
            EXPECT_EQ(taken.begin, step.begin);
            EXPECT_EQ(taken.end, step.end);
            // Only the step that reaches the fifth robot may call itself the last; stopping at 2
            // or 4 must not.
            EXPECT_EQ(taken.last, step.end == 5);
            EXPECT_EQ(everythingBefore, step.everything);
            break;
        }
        }
        EXPECT_EQ(schedule.underway(), step.underway);
        EXPECT_EQ(schedule.runnable(), step.runnable);
        // With none under way the value is not checked, so the false in such rows states nothing
        // about the schedule.
        if (step.kind != Step::Kind::step && schedule.underway()) {
            EXPECT_EQ(schedule.everything(), step.everything);
        }
        const std::optional<Clock::time_point> waiting = schedule.waitingUntil();
        if (step.waitingUntil < 0) {
            EXPECT_FALSE(waiting.has_value());
        } else {
            // Has to be an ASSERT: it leaves the test before an empty optional is dereferenced.
            ASSERT_TRUE(waiting.has_value());
            EXPECT_EQ(*waiting, steadyAt(step.waitingUntil));
        }
    }
}

using K = Step::Kind;

// In the case with birth messages during an announcement, the one begun at 0 is still under way
// when asks come at 1 and 1.5. They merge into one, which waitingUntil() does not report until the
// last robots are taken, and then as 0 + 5 = 5. At 4.9 beginWaiting changes nothing; at 5 it
// starts the configs from robot 0. A new connection behaves differently: it starts at once,
// without regard to the gap, and absorbs whatever was waiting.
INSTANTIATE_TEST_SUITE_P(
    Table, ScheduleSteps,
    ::testing::Values(
        ScheduleCase{"AConnectionAnnouncesEverythingAStepOfRobotsAtATime",
                     {after(K::connected, 0, true, true, true), robots(0, 0, 2, true),
                      robots(0, 2, 4, true), robots(0, 4, 5, true)}},
        ScheduleCase{"ABirthMessageAnnouncesTheConfigsAtOnceWhenNothingCameBefore",
                     {after(K::askConfigs, 0, true, true, false), robots(0, 0, 2, false)}},
        ScheduleCase{"BirthMessagesDuringOneMakeExactlyOneMoreAfterTheGap",
                     {after(K::connected, 0, true, true, true),
                      after(K::askConfigs, 1, true, true, true),
                      after(K::askConfigs, 1.5, true, true, true), robots(2, 0, 2, true),
                      robots(2, 2, 4, true), robots(2, 4, 5, true, 5),
                      after(K::beginWaiting, 4.9, false, false, false, 5),
                      after(K::beginWaiting, 5, true, true, false), robots(5, 0, 2, false)}},
        ScheduleCase{"OneAskedSoonerThanTheGapAfterTheLastBeganWaitsForIt",
                     {after(K::askConfigs, 0, true, true, false), robots(0, 0, 2, false),
                      robots(0, 2, 4, false), robots(0, 4, 5, false),
                      after(K::askConfigs, 3, false, false, false, 5),
                      after(K::beginWaiting, 5, true, true, false)}},
        ScheduleCase{"TheOneWaitingIsOfEverythingIfAnyAskWas",
                     {after(K::askConfigs, 0, true, true, false),
                      after(K::ask, 1, true, true, false),
                      after(K::askConfigs, 2, true, true, false), robots(2, 0, 2, false),
                      robots(2, 2, 4, false), robots(2, 4, 5, false, 5),
                      after(K::beginWaiting, 6, true, true, true)}},
        ScheduleCase{"AConnectionBeginsAtOnceAndTakesTheOneWaiting",
                     {after(K::askConfigs, 0, true, true, false),
                      after(K::askConfigs, 1, true, true, false),
                      after(K::connected, 2, true, true, true), robots(2, 0, 2, true),
                      robots(2, 2, 4, true), robots(2, 4, 5, true)}},
        ScheduleCase{"APauseHoldsItUntilResumed",
                     {after(K::connected, 0, true, true, true), robots(0, 0, 2, true),
                      after(K::pause, 0, true, false, true), after(K::resume, 1, true, true, true),
                      robots(1, 2, 4, true)}},
        ScheduleCase{"ALostConnectionLeavesNoneUnderWayNorWaitingButKeepsTheGap",
                     {after(K::connected, 0, true, true, true),
                      after(K::askConfigs, 1, true, true, true),
                      after(K::disconnected, 1, false, false, false),
                      after(K::askConfigs, 2, false, false, false, 5),
                      after(K::beginWaiting, 5, true, true, false)}},
        ScheduleCase{"ANewAnnouncementStartsFromTheFirstRobot",
                     {after(K::connected, 0, true, true, true), robots(0, 0, 2, true),
                      after(K::connected, 1, true, true, true), robots(1, 0, 2, true)}}),
    [](const ::testing::TestParamInfo<ScheduleCase>& info) { return info.param.name; });

} // namespace
