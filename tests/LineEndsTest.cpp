#include "LineEnds.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct Trim {
    std::string text;
    std::string trimmed;
};

class TrailingLineEnds : public ::testing::TestWithParam<Trim> {};

TEST_P(TrailingLineEnds, GoOthersStay) {
    EXPECT_EQ(std::string(withoutTrailingLineEnds(GetParam().text)), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrailingLineEnds,
                         ::testing::Values(Trim{"", ""}, Trim{"\r\n\n\r", ""}, Trim{"OK", "OK"},
                                           Trim{"OK\n", "OK"}, Trim{"OK\r\n\r\n", "OK"},
                                           Trim{"\nOK", "\nOK"}, Trim{"O\rK\n", "O\rK"},
                                           Trim{"OK \n", "OK "},
                                           Trim{std::string("\0\n", 2), std::string("\0", 1)}));

} // namespace
