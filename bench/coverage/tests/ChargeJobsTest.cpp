// SPDX-License-Identifier: MIT
#include "ChargeJobs.h"

#include "BatteryTrace.h"
#include "ChargeReport.h"
#include "CoverageRun.h"
#include "MapParser.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Tests how a battery is read, traced and judged over a cleaning run. Replies are parsed into
// samples, samples are recorded into a trace that finds the charges, two small rooms are run
// through the simulator, and made-up figures are judged against the goals. The parameterised tests
// share one pattern: a case struct carries the input and the expected outcome, PrintTo shows its
// name in a failure, and that name is also the test's suffix, so it must be unique in its table
// and hold letters and digits.
struct ReplyCase {
    const char* name;
    std::string reply;
    std::optional<int> level; // nothing: no sample
    bool charging;
};

// GoogleTest finds this overload through the argument's namespace; without it a failing case would
// be printed as raw bytes.
void PrintTo(const ReplyCase& reply, std::ostream* out) {
    *out << reply.name;
}

class BatteryTraceReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(BatteryTraceReplyTest, GivesASampleOnlyForAWellFormedReading) {
    const std::optional<BatteryTrace::Sample> sample =
        BatteryTrace::fromReply(7s, GetParam().reply);
    // An ASSERT, since a mismatch must end the test here: below, both the sample and the expected
    // level are dereferenced on the strength of this check.
    ASSERT_EQ(sample.has_value(), GetParam().level.has_value());
    if (sample) {
        EXPECT_EQ(sample->level, *GetParam().level);
        // The capacity is not part of the case, so a well-formed reply in the table has to carry
        // 300 as its second number.
        EXPECT_EQ(sample->capacity, 300);
        EXPECT_EQ(sample->charging, GetParam().charging);
        EXPECT_EQ(sample->simulated, 7s);
    }
}

// The refused replies sit close to accepted ones: level 0 of 300 is a reading, level 301 of 300 is
// not, and neither is a capacity of 0. A trailing line feed is tolerated, a missing third number
// is not.
INSTANTIATE_TEST_SUITE_P(
    Replies, BatteryTraceReplyTest,
    ::testing::Values(ReplyCase{"Driving", "BATTERY 40 300 0", 40, false},
                      ReplyCase{"ChargingWithLineFeed", "BATTERY 12 300 1\n", 12, true},
                      ReplyCase{"Empty", "BATTERY 0 300 0", 0, false},
                      ReplyCase{"EndlessBattery", "ERROR no battery", std::nullopt, false},
                      ReplyCase{"AboveItsCapacity", "BATTERY 301 300 0", std::nullopt, false},
                      ReplyCase{"NoCapacity", "BATTERY 0 0 0", std::nullopt, false},
                      ReplyCase{"ChargingNeitherOneNorZero", "BATTERY 5 300 2", std::nullopt,
                                false},
                      ReplyCase{"WordForALevel", "BATTERY x 300 0", std::nullopt, false},
                      ReplyCase{"CutShort", "BATTERY 5 300", std::nullopt, false},
                      ReplyCase{"Nothing", "", std::nullopt, false}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

BatteryTrace traceOf(const std::vector<int>& levels, int capacity = 100) {
    // Samples are one second apart from time 0, so index and second agree. The charging flag stays
    // false throughout, which leaves the levels as the sole sign of a charge.
    BatteryTrace trace;
    std::chrono::milliseconds time{0};
    for (const int level : levels) {
        trace.record({time, level, capacity, false});
        time += 1s;
    }
    return trace;
}

// A charge is the charge gaining from one sample to the next; a run that
// stands on its dock without gaining takes none.
TEST(BatteryTraceTest, CountsTheChargesByTheLevelGained) {
    // Eleven samples make ten iterations. The level gains in 20 -> 60 -> 100 and again in 10 -> 55
    // -> 100: two charges of two iterations each. The step 20 -> 20 gains nothing and is not
    // counted.
    const BatteryTrace trace = traceOf({100, 60, 20, 20, 60, 100, 50, 10, 55, 100, 70});
    EXPECT_EQ(trace.charges(), 2U);
    EXPECT_EQ(trace.chargingIterations(10), 4U);
    EXPECT_EQ(trace.chargingIterations(5), 2U); // the first 5 iterations: 20 -> 60 -> 100
    // A count beyond the end of the trace takes in the whole trace.
    EXPECT_EQ(trace.chargingIterations(100), 4U);
    EXPECT_DOUBLE_EQ(trace.lowestPercent(), 10.0);
    EXPECT_FALSE(trace.ranEmpty());
    // 2.5 s lies between the samples at 2 s and 3 s, both at 20; an hour lies past the last
    // sample, whose 70 still holds.
    EXPECT_DOUBLE_EQ(trace.percentAt(2500ms), 20.0);
    EXPECT_DOUBLE_EQ(trace.percentAt(1h), 70.0);
    EXPECT_TRUE(traceOf({30, 0, 0}).ranEmpty());
    EXPECT_EQ(traceOf({40, 20, 20, 20}).charges(), 0U);
    EXPECT_EQ(BatteryTrace().charges(), 0U);
    // A trace without samples counts as never below full.
    EXPECT_DOUBLE_EQ(BatteryTrace().lowestPercent(), 100.0);
}

// Runs through the real simulator on simulated time, on small rooms and a
// battery too small for one pass: every cell cleaned, charges taken, never
// empty, home at the end, and little more driving than without charges.
struct SmallJob {
    const char* name;
    std::string map;
    int capacity;
    // Whether the goal on driving is judged: where a charge covers little
    // more than one room, a single trip home more is a third of the job, so
    // that room shows the charges' other goals only.
    bool drivingJudged = true;
};

void PrintTo(const SmallJob& job, std::ostream* out) {
    *out << job.name;
}

class ChargeJobsRunTest : public ::testing::TestWithParam<SmallJob> {};

TEST_P(ChargeJobsRunTest, CleansEverythingOnSeveralCharges) {
    const Room room = MapParser::parse(GetParam().map, GetParam().name);
    ChargeJobs::Job job;
    job.name = GetParam().name;
    // The job holds a pointer to the local room, which therefore has to outlive the run.
    job.room = &room;
    job.limit = 4h;
    job.capacity = GetParam().capacity;
    const std::vector<ChargeJobs::Figures> figures = ChargeJobs::run({job});
    // The figures are indexed below, so a wrong count must stop the test.
    ASSERT_EQ(figures.size(), 1U);
    const CoverageRun::Result& charged = figures[0].charged;
    EXPECT_EQ(charged.trace.finalShare(), 1.0);
    EXPECT_GE(charged.battery.charges(), 1U);
    EXPECT_FALSE(charged.battery.ranEmpty());
    EXPECT_TRUE(charged.endedByItself && charged.endedAtStart);
    // The same job is also run on an endless battery for comparison. Such a battery gives no
    // readings, as the EndlessBattery reply shows, so its trace stays empty.
    EXPECT_TRUE(figures[0].endless.battery.samples().empty());
    std::ostringstream goals;
    const bool met = ChargeReport(figures).judgeGoals(goals);
    if (GetParam().drivingJudged) {
        EXPECT_TRUE(met) << goals.str();
    } else {
        // The overall verdict would include the driving, so only the line on cleaning 100 % is
        // looked up; npos means it is not marked as missed.
        EXPECT_EQ(goals.str().find("MISSED  charges: 100 %"), std::string::npos) << goals.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, ChargeJobsRunTest,
                         ::testing::Values(SmallJob{"OpenRoom",
                                                    "############\n"
                                                    "#..........#\n"
                                                    "#....F.....#\n"
                                                    "#..........#\n"
                                                    "#...^......#\n"
                                                    "#..........#\n"
                                                    "############\n",
                                                    40},
                                           SmallJob{"TwoRoomsThroughADoorway",
                                                    "#############\n"
                                                    "#.....#.....#\n"
                                                    "#.....#.....#\n"
                                                    "#^..........#\n"
                                                    "#.....#.....#\n"
                                                    "#############\n",
                                                    60, false}),
                         [](const ::testing::TestParamInfo<SmallJob>& info) {
                             return std::string(info.param.name);
                         });

// Figures made up, in a room of 50 cells: the robot drives `driven`
// iterations, among them `charges` charges of 10 iterations each on the dock
// beside, and ends at `lastLevel`; on an endless battery it drives 100.
CoverageRun::Result resultOf(const std::vector<int>& levels) {
    CoverageTrace trace(50);
    BatteryTrace battery;
    for (std::size_t iteration = 0; iteration < levels.size(); ++iteration) {
        const auto time = std::chrono::seconds(iteration);
        // One cell is cleaned per iteration until all 50 are, so a run of 50 iterations or more
        // ends with everything clean.
        trace.record(time, std::min<std::size_t>(iteration, 50));
        // A negative level stands for no reading, which is how the run on an endless battery is
        // made up.
        if (levels[iteration] >= 0) {
            battery.record({time, levels[iteration], 100, false});
        }
    }
    CoverageRun::Result result{trace, 0, true, true};
    result.battery = battery;
    return result;
}

ChargeJobs::Figures figuresOf(const char* name, int driven, int charges, int lastLevel,
                              bool judged = true) {
    // Each charge adds eleven levels, 5 and then 10 to 100, which is ten gaining steps. For 120
    // driven and 2 charges that gives 22 + 118 + 1 = 141 samples, or 140 iterations: 20 charging
    // and 120 driving.
    std::vector<int> levels;
    for (int charge = 0; charge < charges; ++charge) {
        levels.push_back(5);
        for (int level = 10; level <= 100; level += 10) {
            levels.push_back(level); // gaining on the dock
        }
    }
    // Needs driven to be at least charges, as a negative difference would become a huge unsigned
    // count. The last level must not exceed 50, or the final step would count as one more charge.
    levels.insert(levels.end(), static_cast<std::size_t>(driven - charges), 50);
    levels.push_back(lastLevel);
    // 101 samples without a level are the 100 iterations on the endless battery.
    return {name, 100, judged, resultOf(levels), resultOf(std::vector<int>(101, -1))};
}

struct GoalCase {
    const char* name;
    std::vector<ChargeJobs::Figures> figures;
    bool met;
};

void PrintTo(const GoalCase& goal, std::ostream* out) {
    *out << goal.name;
}

class ChargeGoalsTest : public ::testing::TestWithParam<GoalCase> {};

TEST_P(ChargeGoalsTest, JudgesTheJudgedJobs) {
    std::ostringstream out;
    EXPECT_EQ(ChargeReport(GetParam().figures).judgeGoals(out), GetParam().met) << out.str();
}

// With the first job fixed at 120, the second may drive 125 against the endless 100 but not 127.
// The measured job b breaks several goals at once, yet decides nothing because it is not judged; a
// list without any judged job is not met.
INSTANTIATE_TEST_SUITE_P(
    Goals, ChargeGoalsTest,
    ::testing::Values(
        GoalCase{"AllMet", {figuresOf("a", 120, 2, 30), figuresOf("b", 125, 1, 30)}, true},
        GoalCase{"DrivesTooMuch", {figuresOf("a", 120, 2, 30), figuresOf("b", 127, 1, 30)}, false},
        GoalCase{"RanEmpty", {figuresOf("a", 110, 1, 0)}, false},
        GoalCase{"NoCharge", {figuresOf("a", 110, 0, 30)}, false},
        GoalCase{"AMeasuredJobDecidesNothing",
                 {figuresOf("a", 110, 1, 30), figuresOf("b", 300, 0, 0, false)},
                 true},
        GoalCase{"NoJob", {}, false},
        GoalCase{"OnlyMeasuredJobs", {figuresOf("b", 110, 1, 30, false)}, false}),
    [](const ::testing::TestParamInfo<GoalCase>& info) { return std::string(info.param.name); });

} // namespace
