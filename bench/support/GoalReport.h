#pragma once

#include <ostream>
#include <string>
#include <vector>

// The figures of one benchmark run beside their goals, printed as a table
// after the benchmarks. A benchmark that runs more than once (Google
// Benchmark sizes its runs) keeps only its last figure. Not thread-safe:
// benchmarks record from the thread that runs them.
class GoalReport {
public:
    struct Figure {
        std::string name;
        std::string value;
        std::string goal; // empty: a figure without a goal
        bool met = true;
    };

    static GoalReport& instance();

    void record(Figure figure);
    void print(std::ostream& out) const;
    bool allMet() const;

private:
    std::vector<Figure> figures;
};

// Formats a number with a fixed count of decimals, for the report's cells.
std::string formatFixed(double value, int decimals);
