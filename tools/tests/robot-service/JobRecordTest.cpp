// SPDX-License-Identifier: MIT
#include "JobRecord.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct SummaryCase {
    const char* name;
    JobRecord job;
    std::string words;
};

std::ostream& operator<<(std::ostream& out, const SummaryCase& c) {
    return out << c.name;
}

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
    made.rooms = {{"1", "Kitchen", 100}, {"2", "Hall", 96}};
    return made;
}

class JobSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(JobSummary, SaysHowTheJobEndedAndWhatItCleaned) {
    EXPECT_EQ(GetParam().job.summary(), GetParam().words);
}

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
                    "cleaned, 97 % of the floor"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
