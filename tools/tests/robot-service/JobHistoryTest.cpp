// SPDX-License-Identifier: MIT
#include "JobHistory.h"

#include "StateFolder.h"
#include "StateFolderFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Reads through stream-buffer iterators, which skip no whitespace, so newlines count in the
// comparisons. A file that cannot be opened gives an empty string.
std::string contentOf(const fs::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Builds a job whose values follow from its number: job 1 starts at 1799001000 and ends 182 s
// later. `seconds` is 170, not 182, so a mix-up of the two durations would show. Numbers divisible
// by 3 give failed jobs with a reason, and the quotes in the second room's name have to survive
// JSON escaping.
JobRecord jobNumber(int number) {
    JobRecord job;
    job.startedAt = 1799000000 + number * 1000;
    job.endedAt = job.startedAt + 182;
    job.seconds = 170;
    job.rooms = {{1, "Kitchen", 100}, {2, "Hall \"north\"", 96}};
    job.cleanedSquareMetres = 4.5;
    job.cleanedPercent = 97;
    job.ending = number % 3 == 0 ? JobRecord::Ending::failed : JobRecord::Ending::done;
    job.reason = number % 3 == 0 ? "the simulator has not answered for 3 s" : "";
    return job;
}

std::vector<JobRecord> jobs(int count) {
    std::vector<JobRecord> made;
    for (int number = 1; number <= count; ++number) {
        made.push_back(jobNumber(number));
    }
    return made;
}

TEST(JobHistoryFile, ReadsBackWhatItWroteAndKeepsTheLastHundred) {
    // Zero covers a file with nothing but its header, and three is the smallest count that
    // includes a failed job.
    for (const int count : {0, 1, 3}) {
        EXPECT_EQ(JobHistoryFile::parse(JobHistoryFile::format(jobs(count))), jobs(count));
    }
    const std::vector<JobRecord> many = jobs(130);
    const std::vector<JobRecord> kept = JobHistoryFile::parse(JobHistoryFile::format(many));
    ASSERT_EQ(kept.size(), 100U);
    // Of 130 jobs the first 30 are dropped, so the first one kept is at index 30, which is job
    // number 31.
    EXPECT_EQ(kept.front(), many[30]) << "the oldest go";
    EXPECT_EQ(kept.back(), many.back());
    EXPECT_EQ(JobHistoryFile::format({}), "rvc-core job history 1\n");
}

struct BadFile {
    const char* name;
    std::string text;
    const char* why; // a part of the reason given
};

// GoogleTest prints a parameter with this operator, so a failure shows the case's name and not the
// whole file text.
std::ostream& operator<<(std::ostream& out, const BadFile& bad) {
    return out << bad.name;
}

const std::string good = JobHistoryFile::format(jobs(2));

std::string withoutLastByte(const std::string& text) {
    return text.substr(0, text.size() - 1);
}

// `format` keeps only the last hundred jobs, so it cannot produce too long a file itself. The
// 101st line is appended by hand, which leaves the count as the one thing wrong.
std::string tooMany() {
    std::string text = JobHistoryFile::format(jobs(100));
    return text + JobHistoryFile::line(jobNumber(101)) + "\n";
}

// A history of one good job whose field `key` is `value` instead (or, when
// null, missing).
std::string withField(const std::string& key, const nlohmann::json& value) {
    nlohmann::json object = nlohmann::json::parse(JobHistoryFile::line(jobNumber(1)));
    if (value.is_null()) {
        object.erase(key);
    } else {
        object[key] = value;
    }
    return "rvc-core job history 1\n" + object.dump() + "\n";
}

class RefusedHistory : public ::testing::TestWithParam<BadFile> {};

TEST_P(RefusedHistory, IsRefusedWithItsReason) {
    try {
        JobHistoryFile::parse(GetParam().text);
        FAIL() << "taken";
    } catch (const JobHistoryFile::Refused& refused) {
        EXPECT_NE(std::string(refused.what()).find(GetParam().why), std::string::npos)
            << refused.what();
    }
}

// "Truncated" lacks only the final newline. "CutInALine" loses 20 bytes but gets a newline back,
// so it passes as complete and has to be refused by the parsing of its last job. The time case
// names 30 February, which is well formed as text but no date.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedHistory,
    ::testing::Values(
        BadFile{"Empty", "", "empty"}, BadFile{"Truncated", withoutLastByte(good), "truncated"},
        BadFile{"CutInALine", good.substr(0, good.size() - 20) + "\n", "line 3 is no job"},
        BadFile{"Foreign", "P1\n1 1\n1\n", "not a job history"},
        BadFile{"AMapNotAHistory", "rvc-core own map 1\n", "not a job history"},
        BadFile{"Newer", "rvc-core job history 2\n", "version 2"},
        BadFile{"NoVersion", "rvc-core job history \n", "not a job history"},
        BadFile{"AWrongType", withField("cleaned", "all"), "line 2 is no job"},
        BadFile{"AnUnknownEnding", withField("ending", "exploded"), "line 2 is no job"},
        BadFile{"ATimeThatIsNoTime", withField("started", "2027-02-30T10:00:00Z"),
                "line 2 is no job"},
        BadFile{"ATimeAsANumber", withField("ended", 1799000182), "line 2 is no job"},
        BadFile{"AMissingField", withField("charges", nullptr), "line 2 is no job"},
        BadFile{"MoreThanAHundred", tooMany(), "more than 100"}),
    [](const auto& info) { return std::string(info.param.name); });

class JobHistoryTest : public StateFolderFixture {
protected:
    std::filesystem::path file() const { return robotFile(JobHistory::fileName); }
};

// The inner scope ends the first history before the second is made, so `again` can know the three
// jobs only from what was stored. The file is compared with `format` too, which shows that
// recording one by one gives the same bytes as writing all at once.
TEST_F(JobHistoryTest, EachJobIsWrittenWholeAndReadByTheNextProgram) {
    {
        JobHistory history(folder(), notices);
        EXPECT_TRUE(history.jobs().empty());
        for (const JobRecord& job : jobs(3)) {
            history.record(job);
        }
        EXPECT_EQ(contentOf(file()), JobHistoryFile::format(jobs(3)));
    }
    JobHistory again(folder(), notices);
    EXPECT_EQ(again.jobs(), jobs(3));
    EXPECT_EQ(notices.str(), "");
}

TEST_F(JobHistoryTest, ABadFileIsRefusedInOneLineAndSetAsideNotDeleted) {
    // The folder is made by hand because the bad file has to be in place before the history is
    // constructed, which is when it is read.
    fs::create_directories(root / "robot");
    const std::string bad = withoutLastByte(good);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // they are read.
    std::ofstream(file()) << bad;
    JobHistory history(folder(), notices);
    EXPECT_TRUE(history.jobs().empty());
    const std::string told = notices.str();
    // The first newline being the last character means exactly one line. An empty text would pass
    // as well, since both sides would then be npos, so the search for the reason below is needed
    // too.
    EXPECT_EQ(told.find('\n'), told.size() - 1) << told;
    EXPECT_NE(told.find(file().string() + ": refused, truncated"), std::string::npos) << told;
    EXPECT_EQ(contentOf(root / "robot" / "history.bad"), bad);
    // After a refusal the history starts empty, so the new file holds job 7 alone and nothing from
    // the one set aside.
    history.record(jobNumber(7));
    EXPECT_EQ(contentOf(file()), JobHistoryFile::format({jobNumber(7)}));
}

TEST_F(JobHistoryTest, AFolderItCannotWriteIsToldOnceAndTheJobsAreStillShown) {
    JobHistory history(folder(), notices);
    // A folder where the file should be: no rename can replace it.
    fs::create_directories(file() / "blocked");
    history.record(jobNumber(1));
    // The second job meets the same obstacle, yet the notices must still hold a single line. Both
    // jobs stay listed from memory.
    history.record(jobNumber(2));
    const std::string told = notices.str();
    EXPECT_EQ(told.find('\n'), told.size() - 1) << told;
    EXPECT_NE(told.find("no more jobs are recorded"), std::string::npos) << told;
    EXPECT_EQ(history.jobs(), jobs(2));
}

} // namespace
