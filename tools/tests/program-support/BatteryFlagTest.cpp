// SPDX-License-Identifier: MIT
#include "BatteryFlag.h"

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The words of the help, whatever the lines they stand on.
std::string wordsOf(const std::string& text) {
    std::istringstream stream(text);
    std::string words;
    for (std::string word; stream >> word;) {
        words += word + ' ';
    }
    return words;
}

class BatteryUsage : public ::testing::TestWithParam<std::size_t> {};

// Every program lists the flag at its own column; each gets the same words,
// within a terminal's width, the label first and the help at the column.
TEST_P(BatteryUsage, SaysTheSameWordsWithinEightyColumnsAtAnyColumn) {
    const std::size_t column = GetParam();
    const std::string text = BatteryFlag::usageLines(column);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines.front().rfind("  --battery N ", 0), 0U) << text;
    for (const std::string& line : lines) {
        EXPECT_LT(line.size(), 80U) << line;
        EXPECT_NE(line.back(), ' ') << line;
    }
    for (std::size_t index = 1; index < lines.size(); ++index) {
        EXPECT_EQ(lines[index].find_first_not_of(' '), column) << lines[index];
    }
    EXPECT_EQ(wordsOf(text), wordsOf(BatteryFlag::usageLines(18)));
    EXPECT_NE(wordsOf(text).find("'none' for a battery that never runs down"), std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(Columns, BatteryUsage, ::testing::Values(16, 18, 28, 40),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "At" + std::to_string(info.param);
                         });

} // namespace
