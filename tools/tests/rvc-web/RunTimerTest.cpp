// The cleaning time of a run, told the robot's activities with test times.

#include "RunTimer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Activity = RobotStatus::Activity;

const RunTimer::Clock::time_point t0{};

TEST(RunTimer, ARunCountsOnlyItsCleaningThroughAPauseAndEndsAtAStop) {
    RunTimer runs;
    EXPECT_FALSE(runs.current(t0));
    EXPECT_FALSE(runs.last());
    runs.observe(Activity::cleaning, t0);
    EXPECT_EQ(runs.current(t0 + 30s), 30s);
    runs.observe(Activity::paused, t0 + 40s);
    EXPECT_EQ(runs.current(t0 + 100s), 40s);
    runs.observe(Activity::cleaning, t0 + 100s);
    // The same activity again is no new run.
    runs.observe(Activity::cleaning, t0 + 110s);
    runs.observe(Activity::idle, t0 + 120s);
    EXPECT_FALSE(runs.current(t0 + 130s));
    EXPECT_EQ(runs.last(), 60s);
}

TEST(RunTimer, ANewRunStartsFromNothingAndTheLastStaysUntilItEnds) {
    RunTimer runs;
    runs.observe(Activity::cleaning, t0);
    runs.observe(Activity::docked, t0 + 50s);
    runs.observe(Activity::cleaning, t0 + 60s);
    EXPECT_EQ(runs.current(t0 + 70s), 10s);
    EXPECT_EQ(runs.last(), 50s);
    runs.observe(Activity::error, t0 + 80s);
    EXPECT_EQ(runs.last(), 20s);
}

// The drive home is part of the run; the run ends at the dock.
TEST(RunTimer, ARunLastsUntilTheRobotIsBackAtItsDock) {
    RunTimer runs;
    runs.observe(Activity::cleaning, t0);
    runs.observe(Activity::returning, t0 + 30s);
    EXPECT_EQ(runs.current(t0 + 40s), 40s);
    runs.observe(Activity::docked, t0 + 45s);
    EXPECT_FALSE(runs.current(t0 + 50s));
    EXPECT_EQ(runs.last(), 45s);
}

TEST(RunTimer, APauseOutsideARunStartsNone) {
    RunTimer runs;
    runs.observe(Activity::idle, t0);
    runs.observe(Activity::paused, t0 + 5s);
    EXPECT_FALSE(runs.current(t0 + 10s));
    runs.observe(Activity::idle, t0 + 15s);
    EXPECT_FALSE(runs.last());
}

} // namespace
