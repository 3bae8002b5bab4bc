// SPDX-License-Identifier: MIT
// The states a person is shown while a robot cleans: the sweeper's moments
// off left out, everything that a person should see told at once.

#include "ShownStatus.h"

#include "SteadyAt.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Activity = RobotStatus::Activity;

// Builds the robot's own status for a moment. The on flag follows from the activity: docked means
// off, anything else means on, so idle, paused and error count as on too. The cleaned percentage
// defaults to 0 for the cases that don't care about it.
RobotStatus statusOf(Activity activity, int suction, int cleaned = 0) {
    RobotStatus status;
    status.activity = activity;
    status.on = activity != Activity::docked;
    status.suction = suction;
    status.cleanedPercent = cleaned;
    return status;
}

// The robot's own status at a time, and what is shown for it.
struct Moment {
    // Seconds into the case's own timeline, turned into a clock time by steadyAt. The moments of a
    // case go to one rule in the order listed, so these times must rise.
    double at;
    RobotStatus own;
    // Differs from the robot's own activity while a run's start is held back: docked is shown
    // though the robot says cleaning.
    Activity shownActivity;
    int shownSuction;
};

struct ShownCase {
    const char* name;
    std::vector<Moment> moments;
};

// GoogleTest finds this by the argument's type and uses it in a failure's message; without it the
// case would be printed as raw bytes.
void PrintTo(const ShownCase& c, std::ostream* out) {
    *out << c.name;
}

class ShownStates : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownStates, LeaveOutOnlyTheSweepersMomentsOff) {
    // One rule serves a whole case, because what it shows at a moment depends on the moments
    // before. Each case gets a new one, so nothing carries over between cases.
    ShownStatus rule;
    for (const Moment& moment : GetParam().moments) {
        SCOPED_TRACE("at " + std::to_string(moment.at) + " s");
        const RobotStatus shown = rule.shown(moment.own, steadyAt(moment.at));
        EXPECT_EQ(shown.activity, moment.shownActivity);
        EXPECT_EQ(shown.suction, moment.shownSuction);
        // While an earlier activity is still shown, as docked is at 10 s in
        // ARunStartsWhenItSweeps, the percentage isn't compared with the robot's own.
        if (shown.activity == moment.own.activity) {
            // Only the suction is ever held; the rest is the robot's own.
            EXPECT_EQ(shown.cleanedPercent, moment.own.cleanedPercent);
        }
    }
}

const auto cleaning = Activity::cleaning;
const auto docked = Activity::docked;

// The gap is 3 seconds from the first moment off, and its end counts as passed. In
// ATurnKeepsTheSuction the sweeper goes off at 1 s and 50 is still shown at 2.9 s; in
// ASweeperOffForTheGapIsShown it goes off at 1 s and 0 is shown at 4 s. Sweeping in between starts
// the count again: off at 3 s, held at 5.9 s, shown at 6 s.
INSTANTIATE_TEST_SUITE_P(
    Table, ShownStates,
    ::testing::Values(
        ShownCase{"ATurnKeepsTheSuction",
                  {{0, statusOf(cleaning, 50, 3), cleaning, 50},
                   {1, statusOf(cleaning, 0, 4), cleaning, 50},
                   {2.9, statusOf(cleaning, 0, 4), cleaning, 50},
                   {3, statusOf(cleaning, 50, 5), cleaning, 50}}},
        ShownCase{"BoostIsHeldAsBoost",
                  {{0, statusOf(cleaning, 100), cleaning, 100},
                   {0.5, statusOf(cleaning, 0), cleaning, 100}}},
        ShownCase{"ASweeperOffForTheGapIsShown",
                  {{0, statusOf(cleaning, 50), cleaning, 50},
                   {1, statusOf(cleaning, 0), cleaning, 50},
                   {4, statusOf(cleaning, 0), cleaning, 0},
                   {4.5, statusOf(cleaning, 0), cleaning, 0},
                   {5, statusOf(cleaning, 50), cleaning, 50}}},
        ShownCase{"TheGapStartsAgainAfterASweep",
                  {{0, statusOf(cleaning, 50), cleaning, 50},
                   {1, statusOf(cleaning, 0), cleaning, 50},
                   {2, statusOf(cleaning, 50), cleaning, 50},
                   {3, statusOf(cleaning, 0), cleaning, 50},
                   {5.9, statusOf(cleaning, 0), cleaning, 50},
                   {6, statusOf(cleaning, 0), cleaning, 0}}},
        // A run shows itself once it sweeps, or once the gap has passed.
        ShownCase{"ARunStartsWhenItSweeps",
                  {{0, statusOf(docked, 0), docked, 0},
                   {10, statusOf(cleaning, 0), docked, 0},
                   {10.5, statusOf(cleaning, 50), cleaning, 50}}},
        ShownCase{"ARunThatCannotSweepIsShownAfterTheGap",
                  {{0, statusOf(docked, 0), docked, 0},
                   {10, statusOf(cleaning, 0), docked, 0},
                   {13, statusOf(cleaning, 0), cleaning, 0}}},
        ShownCase{"TheFirstStatusIsShownAsItIs", {{0, statusOf(cleaning, 0), cleaning, 0}}},
        // What a person asked for, or what went wrong, is never held.
        ShownCase{"AStopIsShownAtOnce",
                  {{0, statusOf(cleaning, 50), cleaning, 50},
                   {0.1, statusOf(Activity::idle, 0), Activity::idle, 0}}},
        ShownCase{"APauseIsShownAtOnce",
                  {{0, statusOf(cleaning, 50), cleaning, 50},
                   {0.1, statusOf(Activity::paused, 0), Activity::paused, 0}}},
        ShownCase{"AnErrorIsShownAtOnce",
                  {{0, statusOf(cleaning, 50), cleaning, 50},
                   {0.1, statusOf(Activity::error, 0), Activity::error, 0}}},
        ShownCase{"ReturningHomeIsDrivingToo",
                  {{0, statusOf(Activity::returning, 50), Activity::returning, 50},
                   {0.5, statusOf(Activity::returning, 0), Activity::returning, 50}}}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return info.param.name; });

// A robot whose activity is cleaning but whose leg is docked stands at its dock, so its suction of
// 0 is told at once. One second after sweeping the same status without that leg would be shown
// with 50. The whole status is compared, not just the suction.
TEST(ShownStatus, ALegDockedMidRunIsShownAsItIs) {
    ShownStatus rule;
    // The answer is of no interest here; the call gives the rule a sweeping status that it could
    // hold. Without it the next status would be the first one, which is shown as it is in any
    // case.
    rule.shown(statusOf(cleaning, 50), steadyAt(0));
    RobotStatus charging = statusOf(cleaning, 0);
    charging.leg = Activity::docked;
    EXPECT_EQ(rule.shown(charging, steadyAt(1)), charging);
}

} // namespace
