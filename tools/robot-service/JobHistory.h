// SPDX-License-Identifier: MIT
#pragma once

#include "JobRecord.h"
#include "StateFolder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// The history file's text: a first line naming the format and its version,
// "rvc-core job history 1", then one JSON object a job, oldest first, as
// JobRecord::toJson() makes it but for its "summary":
//   {"area_m2":4.5,"charges":1,"cleaned":96,"ended":"2027-01-03T10:03:02Z",
//    "ending":"done","missed":"","reason":"","rooms":[{"cleaned":96,"id":1,
//    "name":"Room 1"}],"seconds":182,"started":"2027-01-03T10:00:00Z"}
// Pure: nothing here touches a file.
struct JobHistoryFile {
    static constexpr int version = 1;
    static constexpr std::size_t maxJobs = 100;

    // Why a text is no history this program can take, in a few words.
    class Refused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The last maxJobs of `jobs`.
    static std::string format(const std::vector<JobRecord>& jobs);
    // Throws Refused for a text that is empty, foreign, of a newer version,
    // truncated or damaged, or holds more than maxJobs jobs.
    static std::vector<JobRecord> parse(const std::string& text);
    // One job's JSON object, as a line of the file has it.
    static std::string line(const JobRecord& job);
};

// One robot's history of jobs, kept in its state folder (file "history"):
// the last 100, each recorded as it ends. A file it cannot take is refused
// with one line on `notices` naming it and why, moved aside, and the history
// starts afresh; a folder it cannot write to is told once there and nothing
// more is kept. Without a folder, the jobs are kept in memory alone.
// Thread-safe; record() blocks for the write.
class JobHistory {
public:
    static constexpr const char* fileName = "history";
    static constexpr std::size_t maxFileBytes = 1U << 20U;

    // Reads the history kept in `folder`, if any (`folder` may be null).
    // `notices` must outlive it.
    JobHistory(std::shared_ptr<StateFolder> folder, std::ostream& notices);
    virtual ~JobHistory() = default;
    JobHistory(const JobHistory&) = delete;
    JobHistory& operator=(const JobHistory&) = delete;
    JobHistory(JobHistory&&) = delete;
    JobHistory& operator=(JobHistory&&) = delete;

    void record(const JobRecord& job);
    // The jobs kept, oldest first.
    std::vector<JobRecord> jobs() const;

private:
    void tell(const std::string& line);

    const std::shared_ptr<StateFolder> folder;
    std::ostream& notices;
    mutable std::mutex mutex;
    std::vector<JobRecord> kept;
    bool writable = true;
};
