// Runs the benchmarks, then prints every figure of the run beside its goal.
// With --check (taken out before Google Benchmark reads the flags) the exit
// status is 1 when a figure missed its goal.
#include "GoalReport.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include <benchmark/benchmark.h>

namespace {

// Removes every "--check" from the arguments; true when there was one.
bool takeCheckFlag(int& argc, char** argv) {
    char** const end = argv + argc;
    char** const kept = std::remove_if(
        argv + 1, end, [](const char* arg) { return std::strcmp(arg, "--check") == 0; });
    const bool found = kept != end;
    argc = static_cast<int>(kept - argv);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    const bool check = takeCheckFlag(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const GoalReport& report = GoalReport::instance();
    report.print(std::cout);
    if (check && !report.allMet()) {
        std::cout << "bench: a figure missed its goal\n";
        return 1;
    }
    return 0;
}
