// The cleaning control's own cost on devices that do nothing.
//
// The loop sleeps a second per pass, so it is measured in parts: the loop's
// own pass function (the collaborator calls of one pass, through the real
// DriveController and SweepingController; timed, and the calling thread's
// allocations counted), a real robot that cleans for ten seconds while its
// obstacle sensor notes the loop thread's allocation count at the start of
// every pass and the process's CPU time is taken over the whole run, and how
// soon the loop is done after a stop and after a stop followed by a run. An
// idle SimulatorClient lives beside the robot for the run, and its
// destruction at the end is timed.
#include "AllocationCounter.h"
#include "CleaningController.h"
#include "CleaningLoop.h"
#include "DriveController.h"
#include "GoalReport.h"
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
constexpr auto loopAsleep = std::chrono::milliseconds(200); // after a pass, the loop sleeps

void BM_LoopIteration(benchmark::State& state) {
    const bool frontBlocked = state.range(0) != 0;
    // Front and left blocked: the drive stops and turns right, without the
    // two-second back-off.
    const ObstacleReading reading = frontBlocked ? ObstacleReading{1, 0, 0, 1} : ObstacleReading{};
    const auto unit = std::make_shared<NullCleaningUnit>();
    const auto obstacleSensor = std::make_shared<FixedObstacleSensor>(reading);
    const auto dustSensor = std::make_shared<NullDustSensor>(true);
    rvc_core::detail::CleaningCollaborators collaborators;
    collaborators.motor_controller =
        std::make_shared<DriveController>(std::make_shared<NullDriveMotor>());
    collaborators.sweeping_controller = std::make_shared<SweepingController>(unit);
    collaborators.dust_sensor = dustSensor;
    collaborators.obstacle_sensor = obstacleSensor;
    // A pass never calls the power manager; it stays empty.
    unit->turnOn();
    obstacleSensor->turnOn();
    dustSensor->turnOn();

    const ThreadAllocationScope allocations;
    const Stopwatch stopwatch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rvc_core::detail::runCleaningPass(collaborators));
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

// A run() right after a stop(), while the old loop sleeps: how soon the new
// loop takes its first reading. The old loop is woken, winds down and ends
// first; without the wake-up this would take the rest of its second.
void BM_RunAfterStop(benchmark::State& state) {
    double slowest = 0;
    bool everyRunRead = true;
    for (auto _ : state) {
        auto sensor = std::make_shared<IterationCountingSensor>();
        const auto controller = std::make_shared<CleaningController>(
            std::make_shared<NullDriveMotor>(), std::make_shared<NullCleaningUnit>(),
            std::make_shared<NullDustSensor>(false), sensor);
        controller->turnOnDeviceComponents();
        controller->run();
        everyRunRead = sensor->waitForIterations(1, windDownLimit) && everyRunRead;
        std::this_thread::sleep_for(loopAsleep);

        const Stopwatch stopwatch;
        controller->stop();
        controller->run();
        everyRunRead = sensor->waitForIterations(2, windDownLimit) && everyRunRead;
        const double seconds = stopwatch.seconds();
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds);

        // A switch-on retires the stopped loop at once; only its drive stop follows.
        controller->stop();
        controller->turnOnDeviceComponents();
        everyRunRead = controller->waitUntilIdle(windDownLimit) && everyRunRead;
    }
    GoalReport::instance().record({"first reading of a run() right after stop() (slowest of " +
                                       std::to_string(state.iterations()) + ")",
                                   formatFixed(slowest * 1e6, 0) + " us", "< 100 ms",
                                   everyRunRead && slowest < 0.1});
}
BENCHMARK(BM_RunAfterStop)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct IdleRun {
    double cpuSeconds = 0;
    double wallSeconds = 0;
    std::size_t passes = 0;
    std::uint64_t mostAllocationsInAPass = 0;
    double clientDestructionSeconds = 0;
    double windDownSeconds = 0; // from stopCleaning() until the loop thread has ended
    bool wound = false;
};

IdleRun cleanForAWhile() {
    IdleRun run;
    auto sensor = std::make_shared<IterationCountingSensor>();
    {
        // Never sent to, so the port is never used.
        auto client = std::make_unique<SimulatorClient>("127.0.0.1", 9);
        const auto controller = std::make_shared<CleaningController>(
            std::make_shared<NullDriveMotor>(), std::make_shared<NullCleaningUnit>(),
            std::make_shared<NullDustSensor>(false), sensor);
        RVC robot(controller);
        robot.powerOn();
        const double cpuAtStart = processCpuSeconds();
        const Stopwatch stopwatch;
        robot.startCleaning();
        std::this_thread::sleep_for(cleaningTime);
        robot.stopCleaning();
        run.cpuSeconds = processCpuSeconds() - cpuAtStart;
        run.wallSeconds = stopwatch.seconds();
        const Stopwatch windDown;
        robot.powerOff();
        run.wound = controller->waitUntilIdle(windDownLimit);
        run.windDownSeconds = windDown.seconds();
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
    GoalReport::instance().record(
        {"loop thread ended after stopCleaning (waitUntilIdle)",
         run.wound ? formatFixed(run.windDownSeconds * 1e3, 1) + " ms" : "not within 3 s",
         "< 1100 ms", run.wound && run.windDownSeconds < 1.1});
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
