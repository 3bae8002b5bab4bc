// SPDX-License-Identifier: MIT
// The outgoing-message bookkeeping of rvc-mqtt's connection, without a
// broker: what a step of publishing or finishing leaves waiting, ready,
// refused or drained.

#include "OutgoingMessages.h"

#include "SteadyAt.h"

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = OutgoingMessages::Clock;

constexpr auto stallLimit = 10s;
constexpr int refusedReason = 0x87; // not authorized

// One flat record serves all the kinds of step; the helper functions below fill in only the fields
// their kind uses, and the test reads only those.
struct Step {
    enum class Kind { latest, plain, finish, drainTo, stalledAt, clear };
    Kind kind = Kind::plain;
    int messageId = 0;
    std::string topic;
    int qos = 0;
    double seconds = 0;                    // queued at, or looked at
    std::vector<std::pair<int, int>> done; // finish: message id, reason code
    std::size_t level = 0;                 // drainTo
    bool expected = true;             // latest: taken; drainTo: drained already; stalledAt: stalled
    std::vector<std::string> ready;   // finish
    std::vector<std::string> refused; // finish
    bool drained = false;             // finish
};

// A step that expects to be turned away is never added, so its id is unused and the table writes
// 0.
Step latest(int id, const std::string& topic, bool taken) {
    Step step;
    step.kind = Step::Kind::latest;
    step.messageId = id;
    step.topic = topic;
    step.expected = taken;
    return step;
}

// The kind is not set here because `Kind::plain` is the default.
Step plain(int id, const std::string& topic, int qos, double seconds = 0) {
    Step step;
    step.messageId = id;
    step.topic = topic;
    step.qos = qos;
    step.seconds = seconds;
    return step;
}

// The defaults stand for a finish that frees no waiting topic, reports no refusal and does not
// reach the drain level; the test compares all three each time.
Step finish(std::vector<std::pair<int, int>> done, std::vector<std::string> ready = {},
            std::vector<std::string> refused = {}, bool drained = false) {
    Step step;
    step.kind = Step::Kind::finish;
    step.done = std::move(done);
    step.ready = std::move(ready);
    step.refused = std::move(refused);
    step.drained = drained;
    return step;
}

// `already` is the expected return value: true when the backlog is at the level at the time of
// asking, so that no later finish has to report it.
Step drainTo(std::size_t level, bool already) {
    Step step;
    step.kind = Step::Kind::drainTo;
    step.level = level;
    step.expected = already;
    return step;
}

Step stalledAt(double seconds, bool stalled) {
    Step step;
    step.kind = Step::Kind::stalledAt;
    step.seconds = seconds;
    step.expected = stalled;
    return step;
}

Step clear() {
    Step step;
    step.kind = Step::Kind::clear;
    return step;
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// characters GoogleTest accepts there, such as letters and digits.
struct OutgoingCase {
    const char* name;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const OutgoingCase& c, std::ostream* out) {
    *out << c.name;
}

class OutgoingSteps : public ::testing::TestWithParam<OutgoingCase> {};

// Plays the steps of one case against a single object, so each step's expectation depends on all
// the steps before it.
TEST_P(OutgoingSteps, LeaveWaitingReadyRefusedAndDrainedWhatTheyShould) {
    OutgoingMessages outgoing;
    int number = 0;
    for (const Step& step : GetParam().steps) {
        // Adds the step's number, counted from 1, to failure messages, as the assertions below are
        // shared by all cases.
        SCOPED_TRACE("step " + std::to_string(++number));
        switch (step.kind) {
        case Step::Kind::latest:
            // A wrong answer ends the case at once, since the following steps would run on a
            // different state from the one the table assumes.
            ASSERT_EQ(outgoing.takesLatest(step.topic), step.expected);
            // Only a taken payload is queued, at QoS 1 and marked as latest. In the first case id
            // 1 is queued, two newer payloads are turned away, and finishing id 1 must name "s" as
            // ready once, not twice.
            if (step.expected) {
                outgoing.add(step.messageId, step.topic, 1, true, steadyAt(step.seconds));
            }
            break;
        case Step::Kind::plain:
            outgoing.add(step.messageId, step.topic, step.qos, false, steadyAt(step.seconds));
            break;
        case Step::Kind::finish: {
            const OutgoingMessages::Finished finished = outgoing.finish(step.done);
            EXPECT_EQ(finished.ready, step.ready);
            std::vector<std::string> refused;
            // Topics are collected for comparison with the table in order, while the reason must
            // be the same constant for each, so a table entry can use no other failure code.
            for (const auto& [topic, reason] : finished.refused) {
                refused.push_back(topic);
                EXPECT_EQ(reason, refusedReason);
            }
            EXPECT_EQ(refused, step.refused);
            EXPECT_EQ(finished.drained, step.drained);
            break;
        }
        case Step::Kind::drainTo:
            EXPECT_EQ(outgoing.drainTo(step.level), step.expected);
            break;
        case Step::Kind::stalledAt:
            // The limit itself already counts as stalled: a QoS 1 message queued at 5 s is fine at
            // 14.9 s and stalled at 15 s. The QoS 0 message queued at 0 s is not stalled even at
            // 30 s.
            EXPECT_EQ(outgoing.stalled(steadyAt(step.seconds), stallLimit), step.expected);
            break;
        case Step::Kind::clear:
            // Also drops a pending drain request and turned-away payloads: in the table, finishing
            // the old ids afterwards must report nothing ready and nothing drained.
            outgoing.clear();
            EXPECT_EQ(outgoing.backlog(), 0U);
            break;
        }
    }
}

// The drain case queues three messages and asks for level 1. Finishing id 1 leaves two, so nothing
// is reported; finishing id 3, a QoS 0 message that counts as well, leaves one and reports it;
// finishing id 2 must not report it again.
INSTANTIATE_TEST_SUITE_P(
    Table, OutgoingSteps,
    ::testing::Values(
        OutgoingCase{"ANewerLatestWaitsForTheUnsentOneAndIsAskedForOnceItHasGone",
                     {latest(1, "s", true), latest(0, "s", false), latest(0, "s", false),
                      finish({{1, 0}}, {"s"}), latest(2, "s", true)}},
        OutgoingCase{"NothingIsAskedForWhenNoPayloadWasTurnedAway",
                     {latest(1, "s", true), finish({{1, 0}}), latest(2, "s", true)}},
        OutgoingCase{"EachTopicWaitsForItsOwn",
                     {latest(1, "a", true), latest(2, "b", true), latest(0, "a", false),
                      finish({{2, 0}}), latest(0, "a", false), finish({{1, 0}}, {"a"})}},
        OutgoingCase{"PlainMessagesDoNotHoldALatestTopicBack",
                     {plain(1, "s", 1), latest(2, "s", true)}},
        OutgoingCase{"ARefusalNamesItsTopicAndStillFreesIt",
                     {latest(1, "m", true), latest(0, "m", false),
                      finish({{1, refusedReason}}, {"m"}, {"m"})}},
        OutgoingCase{"DrainedOnceWhenTheBacklogReachesTheLevel",
                     {plain(1, "x", 1), plain(2, "x", 1), plain(3, "x", 0), drainTo(1, false),
                      finish({{1, 0}}), finish({{3, 0}}, {}, {}, true), finish({{2, 0}})}},
        OutgoingCase{"DrainedAlreadyAtTheLevel", {plain(1, "x", 1), drainTo(1, true)}},
        OutgoingCase{"OnlyAQos1MessageStallsAndOnlyPastTheLimit",
                     {plain(1, "q0", 0, 0), stalledAt(30, false), plain(2, "q1", 1, 5),
                      stalledAt(14.9, false), stalledAt(15, true), finish({{2, 0}}),
                      stalledAt(30, false)}},
        OutgoingCase{"AnEarlierConnectionsMessagesAreForgotten",
                     {latest(1, "s", true), latest(0, "s", false), plain(2, "q1", 1, 0),
                      drainTo(0, false), clear(), stalledAt(60, false), finish({{1, 0}, {2, 0}}),
                      latest(1, "s", true)}},
        OutgoingCase{"AnUnknownIdIsIgnored",
                     {latest(1, "s", true), finish({{7, 0}}), latest(0, "s", false)}}),
    [](const ::testing::TestParamInfo<OutgoingCase>& info) { return info.param.name; });

} // namespace
