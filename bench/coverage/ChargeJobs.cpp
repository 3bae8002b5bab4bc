// SPDX-License-Identifier: MIT
#include "ChargeJobs.h"

#include <functional>
#include <future>
#include <optional>

namespace {

// Runs each job twice through CoverageRun, on a battery of the job's capacity and on none, with
// strategy and limit the same so that the battery alone differs. All runs are started before the
// first result is awaited.
CoverageRun::Settings settingsFor(const ChargeJobs::Job& job, std::optional<int> battery) {
    CoverageRun::Settings settings;
    settings.strategy = StrategyChoice::Strategy::map;
    settings.limit = job.limit;
    settings.battery = battery;
    return settings;
}

} // namespace

std::vector<ChargeJobs::Figures> ChargeJobs::run(const std::vector<Job>& jobs) {
    std::vector<std::future<CoverageRun::Result>> charged;
    std::vector<std::future<CoverageRun::Result>> endless;
    for (const Job& job : jobs) {
        // std::async copies its arguments; std::cref passes the room itself, so job.room must be
        // non-null and outlive the run.
        charged.push_back(std::async(std::launch::async, CoverageRun::run, std::cref(*job.room),
                                     settingsFor(job, job.capacity)));
        endless.push_back(std::async(std::launch::async, CoverageRun::run, std::cref(*job.room),
                                     settingsFor(job, std::nullopt)));
    }
    std::vector<Figures> figures;
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        // Collecting by index keeps the figures in job order, whichever run finishes first.
        figures.push_back({jobs[index].name, jobs[index].capacity, jobs[index].judged,
                           charged[index].get(), endless[index].get()});
    }
    return figures;
}
