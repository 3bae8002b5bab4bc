// Runs the benchmarks, then prints every figure of the run beside its goal.
#include "GoalReport.h"

#include <iostream>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GoalReport::instance().print(std::cout);
    return 0;
}
