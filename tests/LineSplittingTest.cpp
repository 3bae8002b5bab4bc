// SPDX-License-Identifier: MIT
#include "LatestDeviceLines.h"
#include "LineSplittingBuffer.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Keeps the lines it is handed, in order.
class CollectedLines : public LineSplittingBuffer {
public:
    explicit CollectedLines(Rules rules) : LineSplittingBuffer(rules) {}
    std::vector<std::string> lines;
    std::string partial() const {
        const auto lock = hold();
        return partialLine();
    }

protected:
    void lineCompleted(std::string line) override { lines.push_back(std::move(line)); }
};

struct SplitCase {
    const char* name;
    LineSplittingBuffer::Rules rules;
    std::vector<std::string> writes;
    std::vector<std::string> lines;
    std::string partial;
};

void PrintTo(const SplitCase& splitCase, std::ostream* out) {
    *out << splitCase.name;
}

class LineSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitting, HandsOnEachCompleteLineByTheRules) {
    CollectedLines buffer(GetParam().rules);
    std::ostream out(&buffer);
    for (const std::string& write : GetParam().writes) {
        out << write;
    }
    out.put('|'); // one character at a time goes through overflow()
    EXPECT_EQ(buffer.lines, GetParam().lines);
    EXPECT_EQ(buffer.partial(), GetParam().partial + '|');
}

const LineSplittingBuffer::Rules everything{};
const LineSplittingBuffer::Rules bounded{4, true};

INSTANTIATE_TEST_SUITE_P(
    Rules, LineSplitting,
    testing::Values(
        SplitCase{"AcrossWrites", everything, {"a b", "c\n\nd\ne"}, {"a bc", "", "d"}, "e"},
        SplitCase{"CarriageReturnsKept", everything, {"a\r\nb\r"}, {"a\r"}, "b\r"},
        SplitCase{"CarriageReturnsDropped", bounded, {"a\r\nb\r"}, {"a"}, "b"},
        SplitCase{"LongLinesCut", bounded, {"abcdefg\nhi", "j"}, {"abcd"}, "hij"},
        SplitCase{
            "NoLimit", everything, {std::string(1000, 'x') + "\n"}, {std::string(1000, 'x')}, ""}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(LatestDeviceLines, KeepsTheLatestLineOfEachNamedDevice) {
    struct Step {
        const char* line;
        bool kept;
    };
    const std::vector<Step> steps = {
        {"[DriveMotor] move forward", true},
        {"[SweepingUnit] clean with power 50", true},
        {"[DriveMotor] move forward", false}, // no change
        {"no device", false},
        {"[] nameless", false},
        {"[unclosed", false},
        {" [DriveMotor] not at the start", false},
        {"", false},
        {"[DriveMotor] stop", true},
    };
    LatestDeviceLines latest;
    for (const Step& step : steps) {
        EXPECT_EQ(latest.keep(step.line), step.kept) << step.line;
    }
    const std::vector<LatestDeviceLines::Line> expected = {
        {"DriveMotor", "[DriveMotor] stop"},
        {"SweepingUnit", "[SweepingUnit] clean with power 50"}};
    EXPECT_EQ(latest.lines(), expected);
}

} // namespace
