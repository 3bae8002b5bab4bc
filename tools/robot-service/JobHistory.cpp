// SPDX-License-Identifier: MIT
#include "JobHistory.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

using nlohmann::json;

namespace {

// A constant, not a std::string: a host may format a history while its own
// statics are made, before this file's would be.
constexpr const char* formatName = "rvc-core job history";
// The header's version; throws for a line that is no header of ours.
int versionOf(const std::string& header) {
    const std::string prefix = std::string(formatName) + " ";
    const std::string number = header.substr(std::min(prefix.size(), header.size()));
    if (header.compare(0, prefix.size(), prefix) != 0 || number.empty() || number.size() > 6 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw JobHistoryFile::Refused(std::string("not a job history (its first line is no \"") +
                                      formatName + " N\")");
    }
    return std::stoi(number);
}

// Throws anything for a line that is not a whole job.
JobRecord jobOf(const std::string& line) {
    return JobRecord::fromJson(json::parse(line));
}

} // namespace

std::string JobHistoryFile::line(const JobRecord& job) {
    json object = job.toJson();
    object.erase("summary"); // words made from the rest, again when read
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string JobHistoryFile::format(const std::vector<JobRecord>& jobs) {
    std::string text = std::string(formatName) + " " + std::to_string(version) + "\n";
    const std::size_t first = jobs.size() > maxJobs ? jobs.size() - maxJobs : 0;
    for (std::size_t index = first; index < jobs.size(); ++index) {
        text += line(jobs[index]) + "\n";
    }
    return text;
}

std::vector<JobRecord> JobHistoryFile::parse(const std::string& text) {
    if (text.empty() || text.back() != '\n') {
        throw Refused(text.empty() ? "empty" : "truncated (its last line has no end)");
    }
    std::istringstream in(text);
    std::string header;
    std::getline(in, header);
    const int found = versionOf(header);
    if (found != version) {
        throw Refused("version " + std::to_string(found) + ", where this program reads version " +
                      std::to_string(version));
    }
    std::vector<JobRecord> jobs;
    int number = 1;
    for (std::string line; std::getline(in, line);) {
        ++number;
        try {
            jobs.push_back(jobOf(line));
        } catch (const std::exception&) {
            throw Refused("line " + std::to_string(number) + " is no job");
        }
    }
    if (jobs.size() > maxJobs) {
        throw Refused("more than " + std::to_string(maxJobs) + " jobs");
    }
    return jobs;
}

JobHistory::JobHistory(std::shared_ptr<StateFolder> folder, std::ostream& notices)
    : folder(std::move(folder)), notices(notices) {
    if (!this->folder) {
        return;
    }
    try {
        if (const std::optional<std::string> text = this->folder->read(fileName, maxFileBytes)) {
            kept = JobHistoryFile::parse(*text);
        }
    } catch (const JobHistoryFile::Refused& refused) {
        tell(this->folder->refuse(fileName, refused.what(), "the history starts afresh"));
    } catch (const StateFolder::Unusable& unusable) {
        tell(std::string(unusable.what()) + "; the history starts afresh");
    }
}

void JobHistory::record(const JobRecord& job) {
    const std::lock_guard<std::mutex> lock(mutex);
    kept.push_back(job);
    if (kept.size() > JobHistoryFile::maxJobs) {
        kept.erase(kept.begin(), kept.end() - JobHistoryFile::maxJobs);
    }
    if (!folder || !writable) {
        return;
    }
    try {
        folder->write(fileName, JobHistoryFile::format(kept));
    } catch (const StateFolder::Unusable& unusable) {
        writable = false;
        tell(std::string(unusable.what()) + "; no more jobs are recorded");
    }
}

std::vector<JobRecord> JobHistory::jobs() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return kept;
}

void JobHistory::tell(const std::string& line) {
    notices << line << '\n' << std::flush;
}
