// SPDX-License-Identifier: MIT
#include "ChargeReport.h"

#include "ReportTable.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <utility>

namespace {

using coverage_report::fixed;
using coverage_report::goal;
using Figures = ChargeJobs::Figures;

// At most this many iterations driven with charges for one without: the way
// home and back again of every charge included.
constexpr double mostDrivenToEndless = 1.25;
constexpr auto curveStep = std::chrono::seconds(5);

// The iterations of a run that were not spent charging on the dock: those
// until every cell was clean, or the whole run's, till it ended.
std::optional<std::size_t> drivenUntilClean(const CoverageRun::Result& result) {
    // Empty when the run never had the whole floor clean; the table then shows a dash.
    const std::optional<std::size_t> until = result.trace.iterationsUntil(1.0);
    if (!until) {
        return std::nullopt;
    }
    // Clean after 1200 iterations, 150 of them charging, gives 1050. The subtraction cannot wrap,
    // as at most every iteration counted was a charging one.
    return *until - result.battery.chargingIterations(*until);
}

// Counts to the end of the run, so unlike drivenUntilClean it includes the way home after the last
// cell and has a value for unfinished runs too.
std::size_t drivenInAll(const CoverageRun::Result& result) {
    const std::size_t all = result.trace.iterations();
    return all - result.battery.chargingIterations(all);
}

double drivenRatio(const Figures& job) {
    const std::size_t endless = drivenInAll(job.endless);
    // An endless run without iterations gives 0.0 instead of a division by zero. Otherwise 1150
    // driven against 1000 gives 1.15.
    return endless == 0
               ? 0.0
               : static_cast<double>(drivenInAll(job.charged)) / static_cast<double>(endless);
}

std::string count(const std::optional<std::size_t>& value) {
    return value ? std::to_string(*value) : "-";
}

// Shared by the table's last column and the goal on ending, so that both judge a run's end alike.
bool endedHome(const CoverageRun::Result& result) {
    return result.endedByItself && result.endedAtStart && !result.endedLost;
}

// The jobs that fail `good`, named; "all" when none does.
template <typename Good>
std::string failing(const std::vector<Figures>& figures, Good good) {
    std::string names;
    for (const Figures& job : figures) {
        if (!good(job)) {
            names += (names.empty() ? "" : ", ") + job.name;
        }
    }
    // judgeGoals compares with this word to tell whether a goal was met. An empty list gives it
    // too.
    return names.empty() ? "all" : names;
}

// The fourteen cells must stay in the order of the headings and widths in printTable.
std::vector<std::string> rowOf(const Figures& job) {
    const CoverageRun::Result& run = job.charged;
    const std::size_t all = run.trace.iterations();
    // An empty battery is named first, whatever the other end flags say.
    const char* const ended = run.battery.ranEmpty() ? "empty" : endedHome(run) ? "at start" : "no";
    return {(job.judged ? "" : "* ") + job.name,
            std::to_string(run.trace.reachable()),
            std::to_string(job.capacity),
            fixed(run.trace.finalShare() * 100.0, 1),
            count(drivenUntilClean(run)),
            count(drivenUntilClean(job.endless)),
            std::to_string(drivenInAll(run)),
            std::to_string(drivenInAll(job.endless)),
            fixed(drivenRatio(job), 3),
            std::to_string(run.battery.charges()),
            std::to_string(run.battery.chargingIterations(all)),
            std::to_string(run.trace.duration().count() / 1000),
            fixed(run.battery.lowestPercent(), 1),
            ended};
}

// Asks whether the full share was reached at some time, not how or where the run ended.
bool cleansAll(const Figures& job) {
    return job.charged.trace.iterationsUntil(1.0).has_value();
}

bool drivesLittleMore(const Figures& job) {
    return drivenRatio(job) <= mostDrivenToEndless;
}

bool takesACharge(const Figures& job) {
    return job.charged.battery.charges() > 0;
}

bool endsHome(const Figures& job) {
    return !job.charged.battery.ranEmpty() && endedHome(job.charged);
}

} // namespace

void ChargeReport::printTable(std::ostream& out) const {
    out << "Jobs of several charges, map: iterations driven (charging left out) on a\n"
           "battery of so many units and on one that never runs down (* measured, no goal):\n";
    // One width a column, in step with the headings below and with rowOf.
    const coverage_report::Table table({26, 5, 7, 7, 8, 7, 6, 7, 5, 7, 8, 7, 8, 8});
    table.row(out, {"Job", "Cells", "Battery", "Cleaned", "to 100 %", "endless", "all", "endless",
                    "ratio", "Charges", "charging", "seconds", "lowest %", "Ended"});
    for (const Figures& job : figures) {
        table.row(out, rowOf(job));
    }
}

void ChargeReport::writeCurves(std::ostream& out) const {
    for (const Figures& job : figures) {
        if (!job.judged) {
            continue;
        }
        const CoverageRun::Result& run = job.charged;
        out << "# " << job.name << ", " << job.capacity << " units: minute, charge %, cleaned %\n";
        // Runs up to one step past the duration, so that the curve has a point at or after the
        // end: a run of 12 s gives 0, 5, 10 and 15 s.
        for (auto time = std::chrono::milliseconds(0); time <= run.trace.duration() + curveStep;
             time += curveStep) {
            // The ratio of 60 makes the count fractional minutes, so 5 s is written as 0.083.
            out << fixed(std::chrono::duration<double, std::ratio<60>>(time).count(), 3) << ' '
                << fixed(run.battery.percentAt(time), 1) << ' '
                << fixed(run.trace.shareAt(time) * 100.0, 1) << '\n';
        }
        // The two blank lines end the block, which is how gnuplot tells one index from the next.
        out << "\n\n";
    }
}

bool ChargeReport::judgeGoals(std::ostream& out) const {
    std::vector<Figures> judged;
    std::copy_if(figures.begin(), figures.end(), std::back_inserter(judged),
                 [](const Figures& job) { return job.judged; });
    // The goals below hold for an empty list, so this one is what turns a report without judged
    // jobs into a miss.
    bool met = goal(out, !judged.empty(), "charges: a job of several charges measured",
                    std::to_string(judged.size()) + " jobs");
    std::string ratios;
    for (const Figures& job : judged) {
        // Lists the ratio of every judged job, not just of those over the limit, so the line shows
        // how close each came.
        ratios += (ratios.empty() ? "" : ", ") + fixed(drivenRatio(job), 3);
    }
    // With &= the goal is evaluated even after an earlier miss, so every line gets printed; &&
    // would stop at the first.
    met &= goal(out, failing(judged, drivesLittleMore) == "all",
                "charges: at most 1.25 x the iterations of an endless battery, every job",
                ratios.empty() ? "none" : ratios);
    using Rule = std::pair<const char*, bool (*)(const Figures&)>;
    // Each rule pairs the printed text with a plain function on one job; a new rule also needs the
    // array's size raised.
    const std::array<Rule, 3> rules{
        {{"charges: 100 % of the reachable floor, every job", cleansAll},
         {"charges: goes home to charge at least once, every job", takesACharge},
         {"charges: never empty, ends by itself at its start, every job", endsHome}}};
    for (const auto& [what, good] : rules) {
        // One string serves as both verdict and detail: the names of the failing jobs, or "all".
        const std::string failed = failing(judged, good);
        met &= goal(out, failed == "all", what, failed);
    }
    return met;
}
