// SPDX-License-Identifier: MIT
#pragma once

#include "JobLedger.h"
#include "KeptFile.h"
#include "KnownRooms.h"
#include "OwnMap.h"
#include "StateFolder.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// The file a robot's interrupted job waits in for the next start, also that
// of a later program: its first line the format's name and version, then
// "none" when no job waits, or
//   rooms 2 1          the rooms' ids in the order cleaned; none: the whole floor
//   started 1799000000 when it began, in seconds since the epoch (UTC)
//   cleaning 182000    how long it has cleaned so far, in milliseconds
//   charges 1          how often it charged on its dock
//   cleaned 2          how many cells it has cleaned, then a line "x y" each,
//   0 0                in the own map's frame with the dock at 0 0
//   1 0
// Pure functions, any thread.
struct JobFile {
    static constexpr int version = 1;
    static constexpr std::size_t maxCells = 4000000;

    class Refused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    struct Kept {
        rvc_core::detail::JobLedger::Open job;
        std::vector<KnownRooms::Cell> cleaned;
    };

    static std::string format(const std::optional<Kept>& kept);
    // Throws Refused for a text that is foreign, of a newer version,
    // damaged or cut short.
    static std::optional<Kept> parse(const std::string& text);
    // The cleaned cells of `map`, in the frame above.
    static std::vector<KnownRooms::Cell> cleanedOf(const OwnMap& map);
    // `map` with those of `cells` that are floor on it cleaned.
    static OwnMap withCleaned(OwnMap map, const std::vector<KnownRooms::Cell>& cells);
};

// One robot's interrupted job, kept in its state folder (file "job") as
// KeptMap keeps its map: a bad file refused in one line on `notices` and
// moved aside, a folder it cannot write told once (see KeptFile). Without a
// folder, nothing is kept. Thread-safe; keep() and clear() block for the write.
class KeptJob {
public:
    static constexpr const char* fileName = "job";
    static constexpr std::size_t maxFileBytes = 64U << 20U;

    // Reads the job kept in `folder` (may be null), if any; `notices` must outlive it.
    KeptJob(std::shared_ptr<StateFolder> folder, std::ostream& notices);
    virtual ~KeptJob() = default;
    KeptJob(const KeptJob&) = delete;
    KeptJob& operator=(const KeptJob&) = delete;
    KeptJob(KeptJob&&) = delete;
    KeptJob& operator=(KeptJob&&) = delete;

    // The job that waits; nothing when none does (or its file was bad).
    std::optional<JobFile::Kept> job() const;
    // Keeps `job`, with the cells `map` has cleaned, to wait for the next start.
    void keep(const rvc_core::detail::JobLedger::Open& job, const OwnMap& map);
    // No job waits any more.
    void clear();

private:
    void write(const std::optional<JobFile::Kept>& next);

    mutable std::mutex mutex;
    rvc_core::detail::KeptFile file; // under the mutex
    std::optional<JobFile::Kept> kept;
};
