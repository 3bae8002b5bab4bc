// What one obstacle query costs an ObstacleSensor that is on, from the
// request through the parse, when the network answers at once with a fixed
// text. The do-nothing network's own cost is measured beside it.
#include "AllocationCounter.h"
#include "GoalReport.h"
#include "NullDevices.h"
#include "ObstacleSensor.h"
#include "Stopwatch.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

namespace {

struct ReplyCase {
    const char* label;
    const char* reply;
};

constexpr std::array<ReplyCase, 6> replyCases{{
    {"well-formed", "OBSTACLE 1 0 0 1"},
    {"malformed, word for a value", "OBSTACLE 1 x 0 1"},
    {"malformed, three values", "OBSTACLE 1 0 0"},
    {"malformed, wrong keyword", "obstacle 1 0 0 1"},
    {"malformed, value out of range", "OBSTACLE 4294967296 0 0 1"},
    {"empty", ""},
}};

void recordPerCall(const std::string& name, const Stopwatch& stopwatch, std::uint64_t allocations,
                   benchmark::State& state) {
    const auto calls = static_cast<double>(state.iterations());
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    GoalReport::instance().record({name,
                                   formatFixed(stopwatch.nanoseconds() / calls, 0) + " ns, " +
                                       formatFixed(static_cast<double>(allocations) / calls, 1) +
                                       " allocs",
                                   "", true});
}

void BM_ObstacleReply(benchmark::State& state) {
    const ReplyCase& replyCase = replyCases.at(static_cast<std::size_t>(state.range(0)));
    ObstacleSensor sensor(std::make_shared<FixedReplyNetwork>(replyCase.reply));
    sensor.turnOn();

    const ThreadAllocationScope allocations;
    const Stopwatch stopwatch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sensor.findObstacle());
    }
    const std::uint64_t allocated = allocations.count();
    state.SetLabel(replyCase.label);
    recordPerCall(std::string("obstacle read, ") + replyCase.label, stopwatch, allocated, state);
}
BENCHMARK(BM_ObstacleReply)->DenseRange(0, replyCases.size() - 1);

// The floor under every read above: the fixed-reply network alone, called as
// the sensor calls it.
void BM_FixedReplyRequest(benchmark::State& state) {
    const std::shared_ptr<AbstractNetwork> network =
        std::make_shared<FixedReplyNetwork>(replyCases.front().reply);
    const ThreadAllocationScope allocations;
    const Stopwatch stopwatch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(network->request("FIND_OBSTACLE"));
    }
    const std::uint64_t allocated = allocations.count();
    recordPerCall("obstacle read, network stub alone", stopwatch, allocated, state);
}
BENCHMARK(BM_FixedReplyRequest);

} // namespace
