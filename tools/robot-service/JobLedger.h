// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractClock.h"
#include "JobRecord.h"
#include "KnownRooms.h"
#include "OwnMap.h"
#include "RoomPicture.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rvc_core::detail {

// The job a robot is on, from its start to its end: which rooms, since when,
// how long it has cleaned (on the robot's own clock, interruptions left out)
// and how often it charged; and, at its end, its record. Thread-safe;
// nothing throws but allocation.
class JobLedger {
public:
    struct Open {
        std::vector<int> rooms;                // in the order cleaned; none: the whole floor
        std::int64_t startedAt = 0;            // seconds since the epoch
        std::chrono::milliseconds cleaning{0}; // before the leg under way
        int charges = 0;
    };

    // `clock` is the robot's (null: the steady clock).
    explicit JobLedger(std::shared_ptr<AbstractClock> clock);
    virtual ~JobLedger() = default;
    JobLedger(const JobLedger&) = delete;
    JobLedger& operator=(const JobLedger&) = delete;
    JobLedger(JobLedger&&) = delete;
    JobLedger& operator=(JobLedger&&) = delete;

    // A new job, cleaning from now; one open is dropped unrecorded.
    void begin(std::vector<int> rooms);
    // The open job cleans again from now / no longer (time stops counting).
    void resume();
    void interrupt();
    void charged();
    // The open job, its time counted up to now; nothing when none is open.
    std::optional<Open> open() const;
    bool isOpen() const;
    bool isCleaning() const;
    // Takes a job kept from an earlier run as the open one, interrupted.
    void reopen(Open kept);
    // What a job's record is measured on: the robot's own map and its rooms
    // when it has a map; otherwise the room's cleaned cells and share as the
    // status shows them.
    struct Measure {
        std::optional<OwnMap> map;
        KnownRooms rooms;
        double cellSquareMetres = RoomPicture::cellSideMetres * RoomPicture::cellSideMetres;
        std::size_t shownCleanedCells = 0;
        int shownPercent = 0;
    };
    // Ends the open job, recorded with `ending` and `reason`, and sets
    // `words` to it in words (inWords()); nothing when none is open.
    std::optional<JobRecord> end(JobRecord::Ending ending, std::string reason,
                                 const Measure& measure, std::string& words);

    // The record of `job`, ended now: its rooms' shares, its area and share
    // cleaned, and what it left uncleaned in words.
    static JobRecord recordOf(const Open& job, const Measure& measure);
    // The job of `rooms` in words for a person, measured as `job` was:
    // "Kitchen 100 %, Hall 96 %: 3 cells in Hall have no way in" (see
    // JobAccount::summary).
    static std::string inWords(const JobRecord& job, const Measure& measure,
                               const std::vector<int>& rooms);

private:
    std::chrono::milliseconds now() const;
    std::chrono::milliseconds counted() const; // under the mutex

    const std::shared_ptr<AbstractClock> clock;
    mutable std::mutex mutex;
    std::optional<Open> job;
    std::optional<std::chrono::milliseconds> legStart; // while it cleans
};

} // namespace rvc_core::detail
