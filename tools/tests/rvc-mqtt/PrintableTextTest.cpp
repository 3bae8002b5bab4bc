// Text from outside as rvc-mqtt takes it and shows it in its messages.

#include "PrintableText.h"

#include "CaseName.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct TextCase {
    std::string text;
    bool printable;
    std::string shown; // with a limit of 8 characters
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.shown;
}

class Texts : public ::testing::TestWithParam<TextCase> {};

TEST_P(Texts, ArePrintableOnlyAsWellFormedUtf8WithoutControlsAndShownEscaped) {
    EXPECT_EQ(PrintableText::isPrintable(GetParam().text), GetParam().printable);
    EXPECT_EQ(PrintableText::shown(GetParam().text, 8), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Texts,
    ::testing::Values(TextCase{"", true, ""}, TextCase{"kit-1", true, "kit-1"},
                      TextCase{"12345678", true, "12345678"},
                      TextCase{"123456789", true, "12345678... (9 bytes)"},
                      // Characters, not bytes, are counted, and never cut apart.
                      TextCase{"d\xc3\xa9j\xc3\xa0", true, "d\xc3\xa9j\xc3\xa0"},
                      TextCase{"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
                               "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
                               true,
                               "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"
                               "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac... (27 bytes)"},
                      TextCase{"a\tb", false, "a\\x09b"}, TextCase{"\x1b[2J", false, "\\x1b[2J"},
                      TextCase{"\x7f", false, "\\x7f"},
                      TextCase{std::string("a\0b", 3), false, "a\\x00b"},
                      TextCase{"\xff\xfe", false, "\\xff\\xfe"},
                      // A sequence cut short, a stray continuation, an overlong '/'.
                      TextCase{"a\xc3", false, "a\\xc3"}, TextCase{"\x80x", false, "\\x80x"},
                      TextCase{"\xc0\xaf", false, "\\xc0\\xaf"},
                      // A backslash of the text cannot pass for an escape.
                      TextCase{"a\\x41", true, "a\\x5cx41"}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
        return caseName(info.index, info.param.text);
    });

} // namespace
