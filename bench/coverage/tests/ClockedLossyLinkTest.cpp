// SPDX-License-Identifier: MIT
#include "ClockedLossyLink.h"

#include "CoverageRun.h"
#include "MapParser.h"
#include "SimulatedClock.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Fate = LossyRelay::Fate;
using Way = LossyRelay::Way;

// A simulator that answers "DONE <datagram>" and keeps what it was sent.
class RecordingSimulator : public AbstractCommandHandler {
public:
    std::string reply(const std::string& datagram) override {
        const std::lock_guard<std::mutex> lock(mutex);
        received.push_back(datagram);
        return "DONE " + datagram.substr(0, datagram.size() - 1);
    }
    std::vector<std::string> taken() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> received;
};

struct LinkCase {
    const char* name;
    Fate request;
    Fate reply;
    bool ruleThrows;
    bool reaches;       // the simulator carries the request out
    std::string answer; // what the exchange returns
};

void PrintTo(const LinkCase& link, std::ostream* out) {
    *out << link.name;
}

class ClockedLossyLinkTest : public ::testing::TestWithParam<LinkCase> {};

// An exchange without its answer waits the robot's 2 s on the clock, and
// only then; the rule sees each datagram with its line feed, in order.
TEST_P(ClockedLossyLinkTest, AnExchangeWithoutItsAnswerWaitsOnTheClock) {
    const LinkCase& link = GetParam();
    auto simulator = std::make_shared<RecordingSimulator>();
    auto clock = std::make_shared<SimulatedClock>();
    std::vector<std::string> seen;
    ClockedLossyLink network(
        simulator,
        [&](Way way, const std::string& datagram, std::size_t index) {
            seen.push_back(datagram + std::to_string(index));
            if (link.ruleThrows) {
                throw std::runtime_error("rule");
            }
            return way == Way::request ? link.request : link.reply;
        },
        clock);
    EXPECT_EQ(network.request("MOVE_FORWARD 7"), link.answer);
    EXPECT_EQ(simulator->taken().size(), link.reaches ? 1U : 0U);
    EXPECT_EQ(clock->now(), link.answer.empty() ? 2s : 0s);
    EXPECT_EQ(seen.front(), "MOVE_FORWARD 7\n0");
    if (link.reaches) {
        EXPECT_EQ(seen.back(), "DONE MOVE_FORWARD 7\n0");
    }
    network.send("STOP"); // never waits, whatever its fate
    EXPECT_EQ(clock->now(), link.answer.empty() ? 2s : 0s);
    EXPECT_EQ(simulator->taken().size(), link.reaches ? 2U : 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Fates, ClockedLossyLinkTest,
    ::testing::Values(LinkCase{"Passed", Fate::pass, Fate::pass, false, true,
                               "DONE MOVE_FORWARD 7"},
                      LinkCase{"RequestLost", Fate::lose, Fate::pass, false, false, ""},
                      LinkCase{"AnswerLost", Fate::pass, Fate::lose, false, true, ""},
                      LinkCase{"AnswerHeldPastTheWait", Fate::pass, Fate::hold, false, true, ""},
                      LinkCase{"RequestHeld", Fate::hold, Fate::pass, false, false, ""},
                      LinkCase{"RuleThrows", Fate::pass, Fate::pass, true, false, ""}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(ClockedLossyLink, RefusesAnEmptyPart) {
    auto simulator = std::make_shared<RecordingSimulator>();
    auto clock = std::make_shared<SimulatedClock>();
    const LossyRelay::Rule rule = LossyRelay::randomRule(0, 0, 1);
    EXPECT_THROW(ClockedLossyLink(nullptr, rule, clock), std::invalid_argument);
    EXPECT_THROW(ClockedLossyLink(simulator, nullptr, clock), std::invalid_argument);
    EXPECT_THROW(ClockedLossyLink(simulator, rule, nullptr), std::invalid_argument);
}

// The map robot through the link on simulated time, a tenth of the
// datagrams lost each way and replies held: it cleans the room and comes
// home, or says it is lost; never home with floor left.
class LossyRunTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(LossyRunTest, CleansAndComesHomeOrEndsLost) {
    const Room room = MapParser::parse("###########\n"
                                       "#....#....#\n"
                                       "#.F..#..F.#\n"
                                       "#.........#\n"
                                       "#^...#....#\n"
                                       "###########\n",
                                       "two rooms");
    CoverageRun::Settings settings;
    settings.strategy = StrategyChoice::Strategy::map;
    settings.seed = GetParam();
    settings.limit = 4h;
    settings.lossPercent = 10;
    settings.delay = true;
    const CoverageRun::Result result = CoverageRun::run(room, settings);
    EXPECT_TRUE(result.endedByItself);
    if (!result.endedLost) {
        EXPECT_EQ(result.trace.finalShare(), 1.0);
        EXPECT_TRUE(result.endedAtStart);
    }
    // The waits for lost answers took simulated time beyond an iteration each.
    EXPECT_GT(result.trace.duration(), std::chrono::seconds(result.trace.iterations()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, LossyRunTest, ::testing::Values(1U, 2U, 3U, 4U, 5U, 6U));

} // namespace
