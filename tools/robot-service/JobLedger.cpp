// SPDX-License-Identifier: MIT
#include "JobLedger.h"

#include "JobAccount.h"

#include <algorithm>
#include <set>
#include <utility>

namespace rvc_core::detail {

namespace {

using std::chrono::milliseconds;

std::int64_t wallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The summary's words after the rooms' shares: what the run left and why.
std::string leftInWords(const OwnMap& map, const KnownRooms& rooms, const CleaningJob& job) {
    OwnMap nothingLeft = map;
    nothingLeft.missed.clear();
    const std::string shares = JobAccount::summary(nothingLeft, rooms, job) + ": ";
    const std::string all = JobAccount::summary(map, rooms, job);
    return all.compare(0, shares.size(), shares) == 0 ? all.substr(shares.size()) : "";
}

} // namespace

JobLedger::JobLedger(std::shared_ptr<AbstractClock> clock) : clock(std::move(clock)) {}

milliseconds JobLedger::now() const {
    if (clock) {
        return clock->now();
    }
    return std::chrono::duration_cast<milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

milliseconds JobLedger::counted() const {
    return job->cleaning + (legStart ? now() - *legStart : milliseconds(0));
}

void JobLedger::begin(std::vector<int> rooms) {
    const std::lock_guard<std::mutex> lock(mutex);
    job = Open{std::move(rooms), wallSeconds(), milliseconds(0), 0};
    legStart = now();
}

void JobLedger::resume() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (job && !legStart) {
        legStart = now();
    }
}

void JobLedger::interrupt() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (job && legStart) {
        job->cleaning = counted();
        legStart.reset();
    }
}

void JobLedger::charged() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (job) {
        ++job->charges;
    }
}

std::optional<JobLedger::Open> JobLedger::open() const {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!job) {
        return std::nullopt;
    }
    Open now = *job;
    now.cleaning = counted();
    return now;
}

bool JobLedger::isOpen() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return job.has_value();
}

bool JobLedger::isCleaning() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return job && legStart;
}

void JobLedger::reopen(Open kept) {
    const std::lock_guard<std::mutex> lock(mutex);
    job = std::move(kept);
    legStart.reset();
}

std::optional<JobRecord> JobLedger::end(JobRecord::Ending ending, std::string reason,
                                        const Measure& measure, std::string& words) {
    std::optional<Open> ended;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!job) {
            return std::nullopt;
        }
        ended = *job;
        ended->cleaning = counted();
        job.reset();
        legStart.reset();
    }
    JobRecord record = recordOf(*ended, measure);
    record.ending = ending;
    record.reason = std::move(reason);
    words = inWords(record, measure, ended->rooms);
    return record;
}

JobRecord JobLedger::recordOf(const Open& job, const Measure& measure) {
    JobRecord record;
    record.startedAt = job.startedAt;
    record.endedAt = std::max(wallSeconds(), job.startedAt);
    record.seconds = std::chrono::duration_cast<std::chrono::seconds>(job.cleaning).count();
    record.charges = job.charges;
    record.cleanedPercent = measure.shownPercent;
    record.cleanedSquareMetres =
        static_cast<double>(measure.shownCleanedCells) * measure.cellSquareMetres;
    if (!measure.map) {
        return record;
    }
    const OwnMap& map = *measure.map;
    const CleaningJob cleaning = JobAccount::jobOf(measure.rooms, job.rooms);
    std::set<KnownRooms::Cell> cells;
    for (const JobAccount::Share& share : JobAccount::shares(map, measure.rooms, cleaning)) {
        if (share.chosen) {
            record.rooms.push_back({share.id, share.name, share.cleanedPercent});
            const KnownRooms::Room* room = measure.rooms.find(share.id);
            cells.insert(room->cells.begin(), room->cells.end());
        }
    }
    const long cleaned = std::count_if(cells.begin(), cells.end(), [&](const KnownRooms::Cell& c) {
        return map.at(map.start.x + c.x, map.start.y + c.y) == OwnMap::Cell::cleaned;
    });
    if (!cells.empty()) {
        record.cleanedSquareMetres = static_cast<double>(cleaned) * measure.cellSquareMetres;
        record.cleanedPercent = static_cast<int>(cleaned * 100 / static_cast<long>(cells.size()));
    }
    record.missed = leftInWords(map, measure.rooms, cleaning);
    return record;
}

std::string JobLedger::inWords(const JobRecord& job, const Measure& measure,
                               const std::vector<int>& rooms) {
    if (!measure.map) {
        return "the floor " + std::to_string(job.cleanedPercent) + " %";
    }
    return JobAccount::summary(*measure.map, measure.rooms,
                               JobAccount::jobOf(measure.rooms, rooms));
}

} // namespace rvc_core::detail
