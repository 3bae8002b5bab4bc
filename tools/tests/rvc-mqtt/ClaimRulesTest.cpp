// SPDX-License-Identifier: MIT
// Who serves an --id, without a broker or a clock: what the claims read on
// the owner topic make this program do, which number it claims, when its own
// claim is overdue, and which robots it removes when.

#include "ClaimRules.h"

#include "OwnerClaim.h"
#include "SteadyAt.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = ClaimRules::Clock;
using Verdict = ClaimRules::Reading::Verdict;

// Plays tables of steps against a ClaimRules object and compares what it answers to each. Small
// helpers build the steps, which hold both the input and the expected result, and one
// parameterized test runs them in order. Time comes from the seconds in a step, so nothing waits.
// The steps of a case share one object, so each expectation depends on the steps before it;
// afterEcho() puts in front those that bring the program's own claim back.
constexpr auto echoWait = 10s;
// The table tries both limits at their edges: a claim is not overdue 9.9 s after connecting but is
// at 10 s, and a round of removals is silent at 4.9 s and told at 5 s.
constexpr auto roundGap = 5s;

// Cases compare and feed the payload text, so two claims made here with the same arguments are
// interchangeable as input and as expectation.
OwnerClaim claimOf(std::int64_t number, const std::string& instance, int robots = 1,
                   bool fresh = false) {
    OwnerClaim claim;
    claim.number = number;
    claim.fresh = fresh;
    claim.instance = instance;
    claim.robots = robots;
    claim.discoveryPrefix = "homeassistant";
    return claim;
}

// This program's, with the number given.
std::string own(std::int64_t number, bool fresh = false) {
    // The two robots match the names kit-1 and kit-2 that the test gives the rules. The rules are
    // built from the fresh form, so these texts must equal what payload() returns.
    return claimOf(number, "here pid 2", 2, fresh).payload();
}

std::string fresh(std::int64_t number) {
    return own(number, true);
}

// The defaults stand for a step that brings about nothing: no verdict, no announcement, nothing
// told or removed. That is why due(4.9) alone is enough to expect silence.
struct Step {
    enum class Kind { connected, disconnected, read, due, overdueAt };
    Kind kind = Kind::read;
    std::string payload; // read
    double seconds = 0;
    Verdict verdict = Verdict::none;
    bool announce = false;
    std::string told;
    std::vector<std::string> removed;
    std::string malformed;
    std::string claim; // this program's after the step; empty: not looked at
    bool overdue = false;
};

Step connected(double seconds) {
    Step step;
    step.kind = Step::Kind::connected;
    step.seconds = seconds;
    return step;
}

Step disconnected() {
    Step step;
    step.kind = Step::Kind::disconnected;
    return step;
}

// Leaves the time at 0, even when earlier steps of the case were later; use won() where the moment
// of reading matters.
Step read(const std::string& payload, Verdict verdict, std::string claim = {}) {
    Step step;
    step.payload = payload;
    step.verdict = verdict;
    step.claim = std::move(claim);
    return step;
}

// A claim read at `seconds` that this program wins over.
Step won(const std::string& payload, double seconds, bool announce) {
    Step step = read(payload, Verdict::answer);
    step.seconds = seconds;
    step.announce = announce;
    return step;
}

// Adds to a step the claim that is told and the robots removed because of it. It also overwrites
// the step's own claim, so a step without the last argument no longer checks the payload.
Step round(Step step, std::string told, std::vector<std::string> removed, std::string claim = {}) {
    step.told = std::move(told);
    step.removed = std::move(removed);
    step.claim = std::move(claim);
    return step;
}

// The verdict is the same whether or not the text is told, so a second malformed claim is still
// answered but expects an empty `malformed`.
Step malformed(const std::string& payload, bool told) {
    Step step = read(payload, Verdict::answer);
    step.malformed = told ? payload : "";
    return step;
}

Step due(double seconds) {
    Step step;
    step.kind = Step::Kind::due;
    step.seconds = seconds;
    return step;
}

// The wait belongs to a connection: after a disconnect 60 s is not overdue, and with a new
// connection at 100 s it is overdue at 110 s.
Step overdueAt(double seconds, bool overdue) {
    Step step;
    step.kind = Step::Kind::overdueAt;
    step.seconds = seconds;
    step.overdue = overdue;
    return step;
}

struct ClaimCase {
    const char* name;
    std::vector<Step> steps;
    bool claimed = false; // at the end
    bool yielded = false;
};

void PrintTo(const ClaimCase& c, std::ostream* out) {
    *out << c.name;
}

// Compares all five fields, so an announcement or a removal that a case does not mention makes it
// fail.
void expectReading(const ClaimRules::Reading& reading, const Step& step) {
    EXPECT_EQ(reading.verdict, step.verdict);
    EXPECT_EQ(reading.announce, step.announce);
    EXPECT_EQ(reading.told, step.told);
    EXPECT_EQ(reading.removed, step.removed);
    EXPECT_EQ(reading.malformed, step.malformed);
}

class ClaimSteps : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ClaimSteps, DecideNumberAndRemoveAsTheClaimsSay) {
    // Each case starts from a fresh claim of number 1 for two robots, not yet connected.
    ClaimRules rules(OwnerClaim::read(fresh(1), 2000).value(), "kit", {"kit-1", "kit-2"}, echoWait,
                     roundGap);
    int number = 0;
    for (const Step& step : GetParam().steps) {
        // Counts from 1, so that a failure names the step in the table's order.
        SCOPED_TRACE("step " + std::to_string(++number));
        switch (step.kind) {
        case Step::Kind::connected:
            rules.connected(true, steadyAt(step.seconds));
            break;
        case Step::Kind::disconnected:
            rules.disconnected();
            break;
        case Step::Kind::read:
            expectReading(rules.read(step.payload, steadyAt(step.seconds)), step);
            break;
        case Step::Kind::due:
            expectReading(rules.due(steadyAt(step.seconds)), step);
            break;
        case Step::Kind::overdueAt:
            EXPECT_EQ(rules.echoOverdue(steadyAt(step.seconds)), step.overdue);
            break;
        }
        // An empty claim skips the check, so a step that changes the payload unexpectedly shows
        // only where a claim was given.
        if (!step.claim.empty()) {
            EXPECT_EQ(rules.payload(), step.claim);
        }
    }
    EXPECT_EQ(rules.claimed(), GetParam().claimed);
    EXPECT_EQ(rules.yielded(), GetParam().yielded);
}

// What a program that has claimed 1 is then.
const std::vector<Step> echoedAsOne = {connected(0), read(fresh(1), Verdict::answer, own(1)),
                                       read(own(1), Verdict::echoed, own(1))};

std::vector<Step> afterEcho(std::vector<Step> more) {
    std::vector<Step> steps = echoedAsOne;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// Number 5 with four robots: the program bids 6 and removes kit-3 and kit-4, since it serves kit-1
// and kit-2 itself.
const std::string held = claimOf(5, "there pid 3", 4).payload();
// This claim and the next have the program's own number, 1, and lose by their instance: "a pid 1"
// and "b pid 1" sort before "here pid 2", while "here pid 3" would win.
const std::string lowerA = claimOf(1, "a pid 1", 4).payload();
const std::string lowerB = claimOf(1, "b pid 1", 3).payload();

// In the case with rounds, lowerA is told at 0 s and the claims at 1 s and 2 s are only answered.
// The round at 5 s tells the latest of them, lowerA again, and lowerB from 6 s waits until 10 s. A
// claim of one robot removes plain "kit", because names get a number only from two robots on.
INSTANTIATE_TEST_SUITE_P(
    Table, ClaimSteps,
    ::testing::Values(
        ClaimCase{"TheFirstEchoMakesAClaimThatStands", echoedAsOne, true},
        ClaimCase{"AClaimTheBrokerHeldBeforeIsOutbidAndItsRobotsRemoved",
                  {connected(0), round(won(held, 0, false), held, {"kit-3", "kit-4"}, fresh(6)),
                   read(fresh(1), Verdict::none), read(fresh(6), Verdict::answer, own(6)),
                   read(own(6), Verdict::echoed)},
                  true},
        ClaimCase{"AFreshClaimTheBrokerHeldBeforeIsOutbidToo",
                  {connected(0),
                   round(won(claimOf(1, "z pid 1", 1, true).payload(), 0, false),
                         claimOf(1, "z pid 1", 1, true).payload(), {"kit"}, fresh(2)),
                   read(fresh(2), Verdict::answer, own(2))},
                  true},
        ClaimCase{"OnceEchoedAHigherClaimMakesItYield",
                  afterEcho({read(claimOf(2, "a pid 1").payload(), Verdict::yield)}), true, true},
        ClaimCase{"OfTheSameNumberTheInstanceDecides",
                  afterEcho({round(won(claimOf(1, "here pid 1").payload(), 0, true),
                                   claimOf(1, "here pid 1").payload(), {"kit"}),
                             read(claimOf(1, "here pid 3").payload(), Verdict::yield)}),
                  true, true},
        ClaimCase{
            "TheTopNumberCannotBeOutbid",
            {connected(0), read(claimOf(OwnerClaim::maxNumber, "a").payload(), Verdict::yield)},
            false,
            true},
        ClaimCase{"ClaimsItWinsOverAreAnsweredEachAndToldARoundAtMostEveryGap",
                  afterEcho({round(won(lowerA, 0, true), lowerA, {"kit-3", "kit-4"}),
                             won(lowerB, 1, true), won(lowerA, 2, true), due(4.9),
                             round(due(5), lowerA, {"kit-3", "kit-4"}), won(lowerB, 6, true),
                             round(due(10), lowerB, {"kit-3"})}),
                  true},
        ClaimCase{"TheSameClaimAgainIsAnsweredAndNotToldAgain",
                  afterEcho({round(won(lowerB, 0, true), lowerB, {"kit-3"}), won(lowerB, 10, true),
                             due(20)}),
                  true},
        ClaimCase{
            "AFreshClaimIsLeftToItsProgramOnceItsOwnStands",
            afterEcho({read(claimOf(3, "z pid 1", 9, true).payload(), Verdict::none, own(1))}),
            true},
        ClaimCase{"WhatIsNoClaimIsAnsweredAndToldOnce",
                  afterEcho({malformed("pid 7, started 12", true),
                             malformed(R"({"claim":2,"instance":"x","robots":2001,"prefix":"ha"})",
                                       false)}),
                  true},
        ClaimCase{"AClaimTakenBackIsAnsweredOnceItServes",
                  {connected(0), read("", Verdict::none), read(fresh(1), Verdict::answer),
                   read(own(1), Verdict::echoed), read("", Verdict::answer)},
                  true},
        ClaimCase{"ItsOwnClaimBackInTimeIsNeverOverdue",
                  {connected(0), overdueAt(9.9, false), read(fresh(1), Verdict::answer),
                   overdueAt(60, false)},
                  true},
        ClaimCase{"ItsOwnClaimNotBackWithinTheWaitIsOverdue",
                  {connected(0), overdueAt(9.9, false), overdueAt(10, true)}},
        ClaimCase{
            "TheWaitIsForEachConnectionAndEndsWithIt",
            afterEcho({disconnected(), overdueAt(60, false), connected(100), overdueAt(110, true)}),
            true}),
    [](const ::testing::TestParamInfo<ClaimCase>& info) { return info.param.name; });

} // namespace
