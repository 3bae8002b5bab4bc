// The cleaning control's own cost on devices that do nothing.
//
// The loop itself is private to CleaningController and sleeps a second per
// pass, so it is measured from outside in two ways: the exact collaborator
// calls of one pass through the real DriveController and SweepingController
// (timed, and the calling thread's allocations counted), and a real robot
// that cleans for ten seconds while its obstacle sensor notes the loop
// thread's allocation count at the start of every pass and the process's CPU
// time is taken over the whole run. An idle SimulatorClient lives beside the
// robot for the run, and its destruction at the end is timed.
#include "AllocationCounter.h"
#include "CleaningController.h"
#include "DriveController.h"
#include "GoalReport.h"
#include "LoopIteration.h"
#include "NullDevices.h"
#include "ProcessCpuClock.h"
#include "RVC.h"
#include "SimulatorClient.h"
#include "Stopwatch.h"
#include "SweepingController.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

namespace {

constexpr auto cleaningTime = std::chrono::seconds(10);
constexpr auto windDownLimit = std::chrono::seconds(3);

void BM_LoopIteration(benchmark::State& state) {
    const bool frontBlocked = state.range(0) != 0;
    // Front and left blocked: the drive stops and turns right, without the
    // two-second back-off.
    const ObstacleReading reading = frontBlocked ? ObstacleReading{1, 0, 0, 1} : ObstacleReading{};
    const auto unit = std::make_shared<NullCleaningUnit>();
    FixedObstacleSensor obstacleSensor(reading);
    NullDustSensor dustSensor(true);
    DriveController drive(std::make_shared<NullDriveMotor>());
    SweepingController sweeping(unit);
    unit->turnOn();
    obstacleSensor.turnOn();
    dustSensor.turnOn();

    const ThreadAllocationScope allocations;
    const Stopwatch stopwatch;
    for (auto _ : state) {
        runLoopIteration(obstacleSensor, drive, sweeping, dustSensor);
    }
    const double elapsed = stopwatch.nanoseconds();
    const std::uint64_t allocated = allocations.count();

    const auto passes = static_cast<double>(state.iterations());
    const std::string label = frontBlocked ? "front blocked, turns right" : "path clear";
    state.SetLabel(label);
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
    GoalReport::instance().record({"loop pass calls, " + label + ": time",
                                   formatFixed(elapsed / passes, 1) + " ns", "", true});
    GoalReport::instance().record({"loop pass calls, " + label + ": allocations",
                                   formatFixed(static_cast<double>(allocated) / passes, 2),
                                   "0 per pass", allocated == 0});
}
BENCHMARK(BM_LoopIteration)->ArgName("front_blocked")->Arg(0)->Arg(1);

// Polls, since nothing signals it: the detached loop thread lets go of the
// sensor when it ends, after the wind-down.
bool waitUntilReleased(const std::weak_ptr<IterationCountingSensor>& sensor) {
    const auto deadline = std::chrono::steady_clock::now() + windDownLimit;
    while (!sensor.expired()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct IdleRun {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    std::size_t passes = 0;
    std::uint64_t mostAllocationsInAPass = 0;
    double clientDestructionSeconds = 0;
    bool wound = false;
};

IdleRun cleanForAWhile() {
    IdleRun run;
    auto sensor = std::make_shared<IterationCountingSensor>();
    const std::weak_ptr<IterationCountingSensor> watched = sensor;
    {
        // Never sent to, so the port is never used.
        auto client = std::make_unique<SimulatorClient>("127.0.0.1", 9);
        RVC robot(std::make_shared<CleaningController>(
            std::make_shared<NullDriveMotor>(), std::make_shared<NullCleaningUnit>(),
            std::make_shared<NullDustSensor>(false), sensor));
        robot.powerOn();
        const double cpuAtStart = processCpuSeconds();
        const Stopwatch stopwatch;
        robot.startCleaning();
        std::this_thread::sleep_for(cleaningTime);
        robot.stopCleaning();
        run.cpuSeconds = processCpuSeconds() - cpuAtStart;
        run.wallSeconds = stopwatch.seconds();
        robot.powerOff();
        const Stopwatch destruction;
        client.reset();
        run.clientDestructionSeconds = destruction.seconds();
    }
    run.passes = std::min(sensor->iterations(), IterationCountingSensor::capacity);
    // Every pass but the last has a successor whose start closes it.
    for (std::size_t pass = 0; pass + 1 < run.passes; ++pass) {
        run.mostAllocationsInAPass =
            std::max(run.mostAllocationsInAPass, sensor->allocationsDuring(pass));
    }
    sensor.reset();
    run.wound = waitUntilReleased(watched);
    return run;
}

void BM_IdleRobot(benchmark::State& state) {
    IdleRun run;
    for (auto _ : state) {
        run = cleanForAWhile();
    }
    const double cpuPercent = 100.0 * run.cpuSeconds / run.wallSeconds;
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["loop_passes"] = static_cast<double>(run.passes);
    state.counters["max_allocs_per_pass"] = static_cast<double>(run.mostAllocationsInAPass);
    if (!run.wound) {
        state.SkipWithError("the loop thread did not end after stopCleaning");
    }
    GoalReport::instance().record({"idle SimulatorClient destruction after 10 s (one sample)",
                                   formatFixed(run.clientDestructionSeconds * 1e6, 1) + " us",
                                   "< 1 ms", run.clientDestructionSeconds < 1e-3});
    GoalReport::instance().record({"robot cleaning 10 s + idle client: process CPU",
                                   formatFixed(cpuPercent, 4) + " % of a core",
                                   "well under 1 % (< 0.1 %)", cpuPercent < 0.1});
    GoalReport::instance().record(
        {"CleaningController loop: allocations per pass",
         std::to_string(run.mostAllocationsInAPass) + " (most, over " +
             std::to_string(run.passes > 0 ? run.passes - 1 : 0) + " passes)",
         "0 per pass", run.passes > 1 && run.mostAllocationsInAPass == 0});
}
BENCHMARK(BM_IdleRobot)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
