#include "LineEnds.h"

#include <cctype>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Trim {
    std::string text;
    std::string trimmed;
};

// The text with its line ends, blanks and NULs spelled out, as a test name.
std::string spelled(const std::string& text) {
    if (text.empty()) {
        return "Empty";
    }
    std::string name;
    for (const char c : text) {
        if (c == '\r') {
            name += "CR";
        } else if (c == '\n') {
            name += "LF";
        } else if (c == '\0') {
            name += "NUL";
        } else if (c == ' ') {
            name += "Blank";
        } else {
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
    }
    return name;
}

void PrintTo(const Trim& trim, std::ostream* out) {
    *out << spelled(trim.text);
}

class TrailingLineEnds : public ::testing::TestWithParam<Trim> {};

TEST_P(TrailingLineEnds, GoOthersStay) {
    EXPECT_EQ(std::string(withoutTrailingLineEnds(GetParam().text)), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TrailingLineEnds,
    ::testing::Values(Trim{"", ""}, Trim{"\r\n\n\r", ""}, Trim{"OK", "OK"}, Trim{"OK\n", "OK"},
                      Trim{"OK\r\n\r\n", "OK"}, Trim{"\nOK", "\nOK"}, Trim{"O\rK\n", "O\rK"},
                      Trim{"OK \n", "OK "}, Trim{std::string("\0\n", 2), std::string("\0", 1)}),
    [](const ::testing::TestParamInfo<Trim>& info) { return spelled(info.param.text); });

} // namespace
