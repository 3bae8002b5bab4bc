// SimulatorClient against a loopback fake simulator that echoes, on a thread
// of its own in this process. Every rate is held against RawUdpClient, the plainest
// blocking sendto/recvfrom loop with the same framing, run against the same
// server in the same benchmark, in alternating batches so that drift of the
// machine hits both alike.
//
// Whether a reply wakes a thread on another CPU or on the same one changes a
// loopback round trip severalfold, so both ends are pinned, the same way for
// both paths: the server's thread, and the client side (the benchmark's
// thread, which runs the raw loop, and the client's worker, which inherits
// the pin).
#include "AllocationCounter.h"
#include "CpuPinning.h"
#include "FakeSimulator.h"
#include "GoalReport.h"
#include "Percentile.h"
#include "RawUdpClient.h"
#include "SimulatorClient.h"
#include "Stopwatch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

const std::string& command() {
    static const std::string text = "FIND_OBSTACLE";
    return text;
}

const std::string& loopback() {
    static const std::string address = "127.0.0.1";
    return address;
}

constexpr int syncBatch = 250;
constexpr int queuedBurst = 2000;
constexpr std::uint64_t callBurst = 1000;
constexpr auto drainLimit = std::chrono::seconds(20);
constexpr auto idleTime = std::chrono::milliseconds(20);

// The CPUs of the two ends of the exchange. Apart (the benchmark argument 0),
// the last two CPUs the process may use: each reply wakes a thread on another
// CPU, as it would with a simulator in a process of its own. Together
// (argument 1), the last CPU for both: no wake-up crosses CPUs, so the figure
// is the CPU cost of each path. On a machine with one CPU nothing is pinned.
struct Placement {
    int client = -1;
    int server = -1;
    const char* name = "unpinned";
};

Placement placement(const benchmark::State& state) {
    const std::vector<int> cpus = allowedCpus();
    if (cpus.size() < 2) {
        return {};
    }
    if (state.range(0) == 0) {
        return {cpus[cpus.size() - 2], cpus.back(), "two CPUs"};
    }
    return {cpus.back(), cpus.back(), "one CPU"};
}

// An echoing simulator whose thread runs on the CPU given (below 0: wherever
// the scheduler puts it); the thread inherits the pin of the thread that
// starts it.
std::unique_ptr<FakeSimulator> echoServer(int cpu) {
    const ThreadPin pin(cpu);
    return std::make_unique<FakeSimulator>(FakeSimulator::echo());
}

// One benchmark's two ends, placed as its argument says: the benchmark's
// thread pinned for the client side (its worker inherits the pin), the echo
// server on its own CPU, and the client pointed at it.
struct PinnedExchange {
    explicit PinnedExchange(const benchmark::State& state)
        : cpus(placement(state)), pin(cpus.client), server(echoServer(cpus.server)),
          client(loopback(), server->port()) {}

    const Placement cpus;
    const ThreadPin pin;
    const std::unique_ptr<FakeSimulator> server;
    SimulatorClient client;
};

// The benchmarks that compare the two placements, apart and together, timed
// by hand.
void bothPlacements(benchmark::internal::Benchmark* bench) {
    bench->ArgName("one_cpu")->Arg(0)->Arg(1)->UseManualTime();
}

std::string perSecond(double rate) {
    return formatFixed(rate, 0) + "/s";
}

std::string microseconds(double seconds) {
    return formatFixed(seconds * 1e6, 2) + " us";
}

// Runs the raw loop for `count` round trips; the seconds it took. Counts
// replies that are not the echo.
double timeRawLoop(RawUdpClient& raw, int count, std::size_t& wrongReplies) {
    const Stopwatch stopwatch;
    for (int i = 0; i < count; ++i) {
        if (raw.roundTrip() != command().size()) {
            ++wrongReplies;
        }
    }
    return stopwatch.seconds();
}

void recordRatio(benchmark::State& state, const std::string& figure, double clientRate,
                 double rawRate, double goal) {
    const double ratio = clientRate / rawRate;
    state.counters["client_per_s"] = clientRate;
    state.counters["raw_per_s"] = rawRate;
    state.counters["ratio"] = ratio;
    GoalReport::instance().record(
        {figure,
         perSecond(clientRate) + " vs raw " + perSecond(rawRate) + " = " + formatFixed(ratio, 2),
         goal > 0 ? ">= " + formatFixed(goal, 2) + " of raw" : "", ratio >= goal});
}

// Ends a comparison of the client with the raw loop, each having made
// `exchanges` exchanges in the seconds given.
void reportComparison(benchmark::State& state, std::size_t wrongReplies, const std::string& figure,
                      const std::string& label, double exchanges, double clientSeconds,
                      double rawSeconds, double goal) {
    if (wrongReplies != 0) {
        state.SkipWithError("a reply was missing or not the echo");
        return;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(exchanges));
    state.SetLabel(label);
    recordRatio(state, figure, exchanges / clientSeconds, exchanges / rawSeconds, goal);
}

void BM_SendSyncVsRaw(benchmark::State& state) {
    PinnedExchange ends(state);
    RawUdpClient raw(ends.server->port(), command());
    std::size_t wrongReplies = 0;
    for (int i = 0; i < syncBatch; ++i) { // warm both paths and the server up
        static_cast<void>(ends.client.sendSync(command()));
        static_cast<void>(raw.roundTrip());
    }

    double rawSeconds = 0;
    double clientSeconds = 0;
    bool rawFirst = true;
    for (auto _ : state) {
        if (rawFirst) {
            rawSeconds += timeRawLoop(raw, syncBatch, wrongReplies);
        }
        const Stopwatch stopwatch;
        for (int i = 0; i < syncBatch; ++i) {
            if (ends.client.sendSync(command()) != command()) {
                ++wrongReplies;
            }
        }
        const double batchSeconds = stopwatch.seconds();
        clientSeconds += batchSeconds;
        state.SetIterationTime(batchSeconds);
        if (!rawFirst) {
            rawSeconds += timeRawLoop(raw, syncBatch, wrongReplies);
        }
        rawFirst = !rawFirst;
    }
    reportComparison(state, wrongReplies, std::string("sendSync round trips, ") + ends.cpus.name,
                     std::string(ends.cpus.name) + "; time per 250 sendSync",
                     static_cast<double>(state.iterations()) * syncBatch, clientSeconds, rawSeconds,
                     0.9);
}
BENCHMARK(BM_SendSyncVsRaw)->Apply(bothPlacements)->Iterations(80)->Unit(benchmark::kMillisecond);

void BM_QueuedThroughputVsRaw(benchmark::State& state) {
    PinnedExchange ends(state);
    RawUdpClient raw(ends.server->port(), command());
    std::size_t wrongReplies = 0;

    double rawSeconds = 0;
    double queuedSeconds = 0;
    for (auto _ : state) {
        // Counted from the first sendAsync until the server has the last
        // message: the queue's whole trip, one message in flight at a time.
        const std::size_t target = ends.server->datagramCount() + queuedBurst;
        const Stopwatch stopwatch;
        for (int i = 0; i < queuedBurst; ++i) {
            ends.client.sendAsync(command());
        }
        if (!ends.server->waitForDatagrams(target, drainLimit)) {
            state.SkipWithError("queued messages did not all reach the server");
            return;
        }
        const double burstSeconds = stopwatch.seconds();
        queuedSeconds += burstSeconds;
        state.SetIterationTime(burstSeconds);
        rawSeconds += timeRawLoop(raw, queuedBurst, wrongReplies);
    }
    reportComparison(state, wrongReplies,
                     std::string("sendAsync messages reaching the server, ") + ends.cpus.name,
                     std::string(ends.cpus.name) + "; time per 2000 queued messages",
                     static_cast<double>(state.iterations()) * queuedBurst, queuedSeconds,
                     rawSeconds, 0);
}
BENCHMARK(BM_QueuedThroughputVsRaw)
    ->Apply(bothPlacements)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Each call timed on its own. Every thousand calls the benchmark lets the
// worker catch up (untimed), so the queue stays as short as a host that
// queues in bursts would see it.
void BM_SendAsyncCall(benchmark::State& state) {
    PinnedExchange ends(state);
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));

    std::uint64_t calls = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const ThreadAllocationScope scope;
        const auto start = std::chrono::steady_clock::now();
        ends.client.sendAsync(command());
        const auto end = std::chrono::steady_clock::now();
        allocations += scope.count();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        if (++calls % callBurst == 0 && !ends.server->waitForDatagrams(calls, drainLimit)) {
            state.SkipWithError("queued messages did not reach the server");
            return;
        }
    }
    const double median = percentile(samples, 0.5);
    const double p99 = percentile(samples, 0.99);
    state.counters["median_us"] = median * 1e6;
    state.counters["p99_us"] = p99 * 1e6;
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    GoalReport::instance().record({"sendAsync call (median / p99)",
                                   microseconds(median) + " / " + microseconds(p99),
                                   "median < 1 us", median < 1e-6});
    GoalReport::instance().record(
        {"sendAsync call: allocations",
         formatFixed(static_cast<double>(allocations) / static_cast<double>(calls), 3) +
             " per call",
         "", true});
}
BENCHMARK(BM_SendAsyncCall)
    ->ArgName("one_cpu")
    ->Arg(0)
    ->Iterations(50000)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

// Against a simulator that never answers, the worker spends a second on each
// message; the caller's two calls must not notice. The destructor then drains
// the queue, about two seconds.
void BM_SendAsyncCallSilentSimulator(benchmark::State& state) {
    double slowest = 0;
    for (auto _ : state) {
        const FakeSimulator server(FakeSimulator::silent());
        SimulatorClient client(loopback(), server.port());
        for (int i = 0; i < 2; ++i) {
            const Stopwatch stopwatch;
            client.sendAsync(command());
            slowest = std::max(slowest, stopwatch.seconds());
            state.SetIterationTime(slowest);
        }
    }
    GoalReport::instance().record({"sendAsync call, simulator silent (slowest of 2)",
                                   microseconds(slowest), "no wait for the network",
                                   slowest < 1e-3});
}
BENCHMARK(BM_SendAsyncCallSilentSimulator)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A client that was never used, its worker asleep on the empty queue for
// 20 ms. Nothing is pinned: the time includes waking the worker wherever the
// scheduler left it, as a host would see it.
void BM_IdleClientDestruction(benchmark::State& state) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        auto client = std::make_unique<SimulatorClient>(loopback(), 9);
        std::this_thread::sleep_for(idleTime);
        const Stopwatch stopwatch;
        client.reset();
        const double seconds = stopwatch.seconds();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    const double median = percentile(samples, 0.5);
    const double p99 = percentile(samples, 0.99);
    const double slowest = percentile(samples, 1.0);
    state.counters["median_us"] = median * 1e6;
    state.counters["p99_us"] = p99 * 1e6;
    state.counters["max_us"] = slowest * 1e6;
    GoalReport::instance().record(
        {"idle SimulatorClient destruction (median / p99 / max)",
         microseconds(median) + " / " + microseconds(p99) + " / " + microseconds(slowest),
         "p99 < 1 ms", p99 < 1e-3});
}
BENCHMARK(BM_IdleClientDestruction)
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
