// SPDX-License-Identifier: MIT
// Who serves an --id, without a broker or a clock: what the claims read on
// the owner topic make this program do, when its own claim is overdue, and
// which robots it removes.

#include "ClaimRules.h"

#include "OwnerClaim.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = ClaimRules::Clock;
using Verdict = ClaimRules::Reading::Verdict;

// The wait runs out at its very end: the cases below ask at 9.9 s and are told no, and at 10 s and
// are told yes.
constexpr auto echoWait = 10s;

// The defaults describe one robot under "homeassistant". The count and the prefix do not decide
// who wins here; they decide which robots an older claim leaves behind to remove.
OwnerClaim claimOf(std::int64_t started, const std::string& instance, int robots = 1,
                   const std::string& prefix = "homeassistant") {
    OwnerClaim claim;
    claim.startedMicroseconds = started;
    claim.instance = instance;
    claim.robots = robots;
    claim.discoveryPrefix = prefix;
    return claim;
}

// Every other claim of the table is placed around this one: starts of 50 and 200 lie on either
// side of 100, and the instances "here pid 1" and "here pid 3" on either side of "here pid 2". The
// payloads made from it below must stay after it, as objects of one file are initialized in the
// order they are written.
const OwnerClaim own = claimOf(100, "here pid 2", 2);

// One event fed to the rules, with what they must answer. Only the members of its kind are looked
// at, so the helpers below set those and leave the rest at their defaults.
struct Step {
    enum class Kind { connected, disconnected, read, overdueAt };
    Kind kind = Kind::read;
    std::string payload; // read
    double seconds = 0;  // connected, overdueAt
    Verdict verdict = Verdict::none;
    bool tell = false;
    std::vector<std::string> removed;
    // Compared only when the step expects robots to be removed.
    std::string removedPrefix;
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

// What a caller leaves out is still checked: without the last three arguments the step demands
// that nothing is told and nothing is removed.
Step read(const std::string& payload, Verdict verdict, bool tell = false,
          std::vector<std::string> removed = {}, std::string prefix = {}) {
    Step step;
    step.kind = Step::Kind::read;
    step.payload = payload;
    step.verdict = verdict;
    step.tell = tell;
    step.removed = std::move(removed);
    step.removedPrefix = std::move(prefix);
    return step;
}

Step overdueAt(double seconds, bool overdue) {
    Step step;
    step.kind = Step::Kind::overdueAt;
    step.seconds = seconds;
    step.overdue = overdue;
    return step;
}

// A story told to one set of rules. The two flags are compared once, after the last step, so a
// case that leaves them out expects neither a claim held nor a yield.
struct ClaimCase {
    const char* name;
    std::vector<Step> steps;
    bool claimed = false; // at the end
    bool yielded = false;
};

void PrintTo(const ClaimCase& c, std::ostream* out) {
    *out << c.name;
}

// Times are counted from the clock's epoch, so a minute passes without any sleeping. The cast is
// needed because a duration in fractions of a second does not convert by itself to a clock's whole
// ticks.
Clock::time_point at(double seconds) {
    return Clock::time_point() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

class ClaimSteps : public ::testing::TestWithParam<ClaimCase> {};

// The same rules object goes through all the steps, so each answer depends on those before it: a
// claim read twice is told about once only. These rules serve kit-1 and kit-2, which is what the
// expected removals are measured against.
TEST_P(ClaimSteps, DecideAndRemoveAsTheClaimsSay) {
    ClaimRules rules(own, "kit", {"kit-1", "kit-2"}, echoWait);
    int number = 0;
    for (const Step& step : GetParam().steps) {
        // Names the failing step, counted from 1, since all steps share the same few expectations.
        SCOPED_TRACE("step " + std::to_string(++number));
        switch (step.kind) {
        case Step::Kind::connected:
            rules.connected(true, at(step.seconds));
            break;
        case Step::Kind::disconnected:
            rules.disconnected();
            break;
        case Step::Kind::read: {
            const ClaimRules::Reading reading = rules.read(step.payload);
            EXPECT_EQ(reading.verdict, step.verdict);
            EXPECT_EQ(reading.tell, step.tell);
            EXPECT_EQ(reading.removed, step.removed);
            if (!step.removed.empty()) {
                EXPECT_EQ(reading.removedPrefix, step.removedPrefix);
            }
            break;
        }
        case Step::Kind::overdueAt:
            EXPECT_EQ(rules.echoOverdue(at(step.seconds)), step.overdue);
            break;
        }
    }
    EXPECT_EQ(rules.claimed(), GetParam().claimed);
    EXPECT_EQ(rules.yielded(), GetParam().yielded);
}

const std::string ownPayload = own.payload();
const std::string newer = claimOf(200, "there pid 3").payload();
// Four robots stand for kit-1 to kit-4. Two of them are served here, so kit-3 and kit-4 are to be
// removed, under this claim's own prefix "ha" and not under ours.
const std::string older = claimOf(50, "there pid 3", 4, "ha").payload();
// A single robot carries the bare name "kit", without a number. These rules serve only numbered
// ones, so "kit" itself has to go.
const std::string olderOfOne = claimOf(50, "there pid 4").payload();
// With equal starts of 100 the instance text decides: "here pid 3" comes after "here pid 2" and
// wins, while "here pid 1" comes before it and is answered.
const std::string sameStartAfter = claimOf(100, "here pid 3").payload();
const std::string sameStartBefore = claimOf(100, "here pid 1").payload();

INSTANTIATE_TEST_SUITE_P(
    Table, ClaimSteps,
    ::testing::Values(
        ClaimCase{"ItsOwnClaimBackInTimeIsNeverOverdue",
                  {connected(0), overdueAt(9.9, false), read(ownPayload, Verdict::echoed),
                   overdueAt(60, false)},
                  true},
        ClaimCase{"ItsOwnClaimNotBackWithinTheWaitIsOverdue",
                  {connected(0), overdueAt(9.9, false), overdueAt(10, true)}},
        ClaimCase{"TheWaitIsForEachConnectionAndEndsWithIt",
                  {connected(0), read(ownPayload, Verdict::echoed), disconnected(),
                   overdueAt(60, false), connected(100), overdueAt(110, true)},
                  true},
        ClaimCase{
            "ANewerClaimMakesItYield", {connected(0), read(newer, Verdict::yield)}, false, true},
        ClaimCase{"OfTheSameStartTheInstanceDecides",
                  {connected(0),
                   read(sameStartBefore, Verdict::answer, true, {"kit"}, "homeassistant"),
                   read(sameStartAfter, Verdict::yield)},
                  false,
                  true},
        ClaimCase{"AnOlderClaimIsAnsweredAndItsRobotsNotServedHereRemovedOnce",
                  {connected(0), read(ownPayload, Verdict::echoed),
                   read(older, Verdict::answer, true, {"kit-3", "kit-4"}, "ha"),
                   read(older, Verdict::answer)},
                  true},
        ClaimCase{"AnotherOlderClaimIsToldAgain",
                  {connected(0), read(older, Verdict::answer, true, {"kit-3", "kit-4"}, "ha"),
                   read(olderOfOne, Verdict::answer, true, {"kit"}, "homeassistant"),
                   read(older, Verdict::answer, true, {"kit-3", "kit-4"}, "ha")}},
        ClaimCase{"AnUnreadableClaimIsOlderAndRemovesNothing",
                  {connected(0), read("pid 7, started 12", Verdict::answer, true)}},
        ClaimCase{"AClaimTakenBackChangesNothing", {connected(0), read("", Verdict::none)}}),
    [](const ::testing::TestParamInfo<ClaimCase>& info) { return info.param.name; });

} // namespace
