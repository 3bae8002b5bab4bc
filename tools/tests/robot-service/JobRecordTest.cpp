// SPDX-License-Identifier: MIT
#include "JobRecord.h"

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One row of the table: a job and the exact sentence expected for it, compared whole, so
// punctuation and spacing count.
struct SummaryCase {
    const char* name;
    JobRecord job;
    std::string words;
};

std::ostream& operator<<(std::ostream& out, const SummaryCase& c) {
    return out << c.name;
}

// The area of 4.545 has more digits than the summary shows: the words say 4.5, while the JSON
// keeps 4.545. Rooms, charges and missed cells are left at their defaults, and the summary then
// leaves those parts out.
JobRecord job(JobRecord::Ending ending, std::int64_t seconds, std::string reason = {}) {
    JobRecord made;
    made.ending = ending;
    made.seconds = seconds;
    made.reason = std::move(reason);
    made.cleanedSquareMetres = 4.545;
    made.cleanedPercent = 97;
    return made;
}

JobRecord withRooms() {
    JobRecord made = job(JobRecord::Ending::done, 182);
    made.rooms = {{1, "Kitchen", 100}, {2, "Hall", 96}};
    return made;
}

JobRecord withChargesAndMissed() {
    JobRecord made = withRooms();
    made.charges = 2;
    made.missed = "3 cells have no way in";
    return made;
}

class JobSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(JobSummary, SaysHowTheJobEndedAndWhatItCleaned) {
    EXPECT_EQ(GetParam().job.summary(), GetParam().words);
}

// The durations pick each form of the time: 59 s stays in seconds, 182 s becomes 3 min 2 s, and
// 3600 s becomes 1 h 0 min, with no seconds shown. A job that is done says "in", the other endings
// say "after", and a failure puts its reason in brackets before the colon.
INSTANTIATE_TEST_SUITE_P(
    Table, JobSummary,
    ::testing::Values(
        SummaryCase{"DoneInSeconds", job(JobRecord::Ending::done, 59),
                    "done in 59 s: 4.5 m\u00b2 cleaned, 97 % of the floor"},
        SummaryCase{"DoneWithRooms", withRooms(),
                    "done in 3 min 2 s: 4.5 m\u00b2 cleaned, 97 % of the floor "
                    "(Kitchen 100 %, Hall 96 %)"},
        SummaryCase{"Stopped", job(JobRecord::Ending::stopped, 3600),
                    "stopped after 1 h 0 min: 4.5 m\u00b2 cleaned, 97 % of the floor"},
        SummaryCase{"FailedWithItsReason",
                    job(JobRecord::Ending::failed, 12, "the simulator has not answered for 3 s"),
                    "failed after 12 s (the simulator has not answered for 3 s): 4.5 m\u00b2 "
                    "cleaned, 97 % of the floor"},
        SummaryCase{"WithChargesAndWhatItMissed", withChargesAndMissed(),
                    "done in 3 min 2 s: 4.5 m\u00b2 cleaned, 97 % of the floor "
                    "(Kitchen 100 %, Hall 96 %), 2 charges; 3 cells have no way in"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JobRecordJson, HasEveryFieldWithTimesInUtcAndTheSummaryInWords) {
    JobRecord made = withChargesAndMissed();
    made.startedAt = 1798970400; // 2027-01-03 10:00:00 UTC
    made.endedAt = made.startedAt + 182;
    made.reason = "";
    EXPECT_EQ(made.toJson().dump(),
              R"({"area_m2":4.545,"charges":2,"cleaned":97,"ended":"2027-01-03T10:03:02Z",)"
              R"("ending":"done","missed":"3 cells have no way in","reason":"",)"
              R"("rooms":[{"cleaned":100,"id":1,"name":"Kitchen"},{"cleaned":96,"id":2,)"
              R"("name":"Hall"}],"seconds":182,"started":"2027-01-03T10:00:00Z",)"
              R"("summary":"done in 3 min 2 s: 4.5 m)"
              "\u00b2"
              R"( cleaned, 97 % of the floor )"
              R"((Kitchen 100 %, Hall 96 %), 2 charges; 3 cells have no way in"})");
    EXPECT_EQ(JobRecord::fromJson(made.toJson()), made);
}

struct TimeCase {
    std::int64_t seconds;
    const char* text;
};

class IsoTimes : public ::testing::TestWithParam<TimeCase> {};

// Writing is checked directly, and reading by a trip through a whole record, with only the start
// time set.
TEST_P(IsoTimes, AreWrittenAndReadBack) {
    EXPECT_EQ(JobRecord::isoTime(GetParam().seconds), GetParam().text);
    JobRecord made;
    made.startedAt = GetParam().seconds;
    EXPECT_EQ(JobRecord::fromJson(made.toJson()).startedAt, GetParam().seconds);
}

// The value -1 lies before the epoch, where a division rounding towards zero would give the wrong
// day. Two cases fall on 29 February, in 2000 and 2028, one at the first second of the day and one
// at the last. The tests are named by index because the times contain '-' and ':', which
// GoogleTest does not allow in names.
INSTANTIATE_TEST_SUITE_P(Table, IsoTimes,
                         ::testing::Values(TimeCase{0, "1970-01-01T00:00:00Z"},
                                           TimeCase{-1, "1969-12-31T23:59:59Z"},
                                           TimeCase{951782400, "2000-02-29T00:00:00Z"},
                                           TimeCase{1835481599, "2028-02-29T23:59:59Z"},
                                           TimeCase{4102444800, "2100-01-01T00:00:00Z"}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST(JobRecordJson, RefusesWhatIsNoJob) {
    const nlohmann::json good = withRooms().toJson();
    // Each entry spoils one field: a leap day in 2027, which has none, a time without its T and Z,
    // one with a leading space, a number in place of a time, an unknown ending, and text where a
    // list or a number belongs.
    const std::vector<std::pair<const char*, nlohmann::json>> changes = {
        {"started", "2027-02-29T00:00:00Z"},
        {"started", "2027-01-03 10:00:00"},
        {"ended", " 2027-01-03T10:00:00Z"},
        {"ended", 1798970400},
        {"ending", "exploded"},
        {"rooms", "Kitchen"},
        {"charges", "two"}};
    for (const auto& change : changes) {
        // A fresh copy each time, so that one spoilt field cannot hide whether the next is
        // refused.
        nlohmann::json bad = good;
        bad[change.first] = change.second;
        EXPECT_THROW(JobRecord::fromJson(bad), std::invalid_argument) << bad.dump();
    }
    nlohmann::json missing = good;
    // An absent field is refused too, rather than read as its default.
    missing.erase("missed");
    EXPECT_THROW(JobRecord::fromJson(missing), std::invalid_argument);
}

} // namespace
