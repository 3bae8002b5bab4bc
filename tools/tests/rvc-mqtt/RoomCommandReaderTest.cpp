// SPDX-License-Identifier: MIT
// The room commands' payloads as rvc-mqtt takes them: whole or not at all.

#include "RoomCommandReader.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An empty `problem` marks a payload that must be accepted. Otherwise it is a part of the expected
// message, and `ids` is not looked at.
struct RoomsCase {
    const char* name;
    std::string payload;
    std::vector<int> ids; // taken, when `problem` is empty
    const char* problem = "";
};

void PrintTo(const RoomsCase& c, std::ostream* out) {
    *out << c.name;
}

class RoomLists : public ::testing::TestWithParam<RoomsCase> {};

// Checks that a result holds either ids or a problem. An accepted empty list is a present but
// empty vector, which differs from a refusal, where the optional has no value.
TEST_P(RoomLists, AreTakenInTheirOrderOrRefusedWhole) {
    const RoomCommandReader::Rooms read = RoomCommandReader::readRooms(GetParam().payload);
    const std::string problem = GetParam().problem;
    if (problem.empty()) {
        // Must be an ASSERT, as the next line dereferences the optional.
        ASSERT_TRUE(read.ids.has_value()) << read.problem;
        EXPECT_EQ(*read.ids, GetParam().ids);
        EXPECT_EQ(read.problem, "");
    } else {
        EXPECT_FALSE(read.ids.has_value());
        EXPECT_NE(read.problem.find(problem), std::string::npos) << read.problem;
        // Matters most for the 3001-byte junk case: its message must still name the problem yet
        // stay under 200 characters.
        EXPECT_LT(read.problem.size(), 200U) << "never echoes much of the payload";
    }
}

// "Oversized" is 5002 bytes of otherwise valid JSON, an empty list padded with spaces, so only its
// size can refuse it. The 3001-byte junk is expected as "not JSON", so it must get past the size
// check. Ids of nine digits are taken and ten digits are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RoomLists,
    ::testing::Values(
        // As Home Assistant sends them: strings, in the order a person picked.
        RoomsCase{"Strings", R"(["3","1"])", {3, 1}}, RoomsCase{"Numbers", "[2, 5]", {2, 5}},
        RoomsCase{"EmptyIsTheWholeFloor", "[]", {}},
        RoomsCase{"LargestId", R"(["999999999"])", {999999999}},
        RoomsCase{"NotJson", "[\"1\"", {}, "not JSON"},
        RoomsCase{"NotUtf8", "[\"\xff\"]", {}, "not JSON"},
        RoomsCase{"AnObject", R"({"1":"Kitchen"})", {}, "no list of room ids"},
        RoomsCase{"ABareId", "\"1\"", {}, "no list of room ids"},
        RoomsCase{"Zero", R"(["0"])", {}, "no whole number from 1 up"},
        RoomsCase{"Negative", "[-1]", {}, "no whole number from 1 up"},
        RoomsCase{"LeadingZero", R"(["01"])", {}, "no whole number from 1 up"},
        RoomsCase{"Fraction", "[1.5]", {}, "no whole number from 1 up"},
        RoomsCase{"Sign", R"(["+1"])", {}, "no whole number from 1 up"},
        RoomsCase{"TooLong", R"(["1234567890"])", {}, "no whole number from 1 up"},
        RoomsCase{"Nested", R"([["1"]])", {}, "no whole number from 1 up"},
        RoomsCase{"Null", "[null]", {}, "no whole number from 1 up"},
        RoomsCase{"Twice", R"(["2","3","2"])", {}, "room 2 given twice"},
        RoomsCase{"Oversized", "[" + std::string(5000, ' ') + "]", {}, "oversized payload"},
        RoomsCase{"LongJunkIsCut", "x" + std::string(3000, 'y'), {}, "not JSON"}),
    [](const ::testing::TestParamInfo<RoomsCase>& info) { return info.param.name; });

// Works as the table for room lists does: an empty `problem` means the payload is accepted and
// `names` is compared, pair by pair and in order.
struct NamesCase {
    const char* name;
    std::string payload;
    std::vector<std::pair<int, std::string>> names;
    const char* problem = "";
};

void PrintTo(const NamesCase& c, std::ostream* out) {
    *out << c.name;
}

class RoomNames : public ::testing::TestWithParam<NamesCase> {};

// A refusal must leave no names at all, so a caller cannot apply the good part of a payload with
// one bad entry.
TEST_P(RoomNames, AreTakenAllOrNone) {
    const RoomCommandReader::Names read = RoomCommandReader::readNames(GetParam().payload);
    const std::string problem = GetParam().problem;
    if (problem.empty()) {
        ASSERT_TRUE(read.names.has_value()) << read.problem;
        EXPECT_EQ(*read.names, GetParam().names);
    } else {
        EXPECT_FALSE(read.names.has_value());
        // Only a part of the message is compared, so its wording around that part may change; the
        // full text is printed on failure.
        EXPECT_NE(read.problem.find(problem), std::string::npos) << read.problem;
        EXPECT_LT(read.problem.size(), 200U) << "never echoes much of the payload";
    }
}

// The name limit is tested from both sides, with 60 characters taken and 61 refused. In the raw
// string of "ControlInName" the \n is a JSON escape, so the payload parses and the line break
// appears only in the decoded name. "Oversized" also has a name that is too long, but must be
// refused for its size. Unlike an empty room list, an empty object is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RoomNames,
    ::testing::Values(
        NamesCase{"One", R"({"1":"Kitchen"})", {{1, "Kitchen"}}},
        NamesCase{"Several", R"({"1":"Kitchen","12":"Hall"})", {{1, "Kitchen"}, {12, "Hall"}}},
        NamesCase{"Utf8", "{\"2\":\"Sal\xc3\xb3n\"}", {{2, "Sal\xc3\xb3n"}}},
        NamesCase{
            "Longest", R"({"3":")" + std::string(60, 'a') + "\"}", {{3, std::string(60, 'a')}}},
        NamesCase{"Empty", "{}", {}, "no object of room ids and names"},
        NamesCase{"AList", R"(["1"])", {}, "no object of room ids and names"},
        NamesCase{"NotJson", "{", {}, "not JSON"},
        NamesCase{"BadId", R"({"kitchen":"Kitchen"})", {}, "no whole number from 1 up"},
        NamesCase{"EmptyName", R"({"1":""})", {}, "a name room 1 cannot take"},
        NamesCase{"TooLongName",
                  R"({"1":")" + std::string(61, 'a') + "\"}",
                  {},
                  "a name room 1 cannot take"},
        NamesCase{"ControlInName", R"({"1":"Kit\nchen"})", {}, "a name room 1 cannot take"},
        NamesCase{"NumberAsName", R"({"1":7})", {}, "a name room 1 cannot take"},
        // One bad name refuses the others with it.
        NamesCase{"OneBadOfTwo", R"({"1":"Kitchen","2":""})", {}, "a name room 2 cannot take"},
        NamesCase{
            "Oversized", R"({"1":")" + std::string(5000, 'a') + "\"}", {}, "oversized payload"}),
    [](const ::testing::TestParamInfo<NamesCase>& info) { return info.param.name; });

} // namespace
