// SPDX-License-Identifier: MIT
#include "FlagTable.h"

#include "StandardFlags.h"
#include "UsageError.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Flag = FlagTable::Flag;
// The help starts after 12 characters. The label "  --port N" has 10, so two spaces follow it.
constexpr std::size_t column = 12;

// Lines another class writes for its flag, showing the column it was given.
std::string ownerLines(std::size_t at) {
    // The text ends its own line, as the table puts the next flag or help right after it.
    return "owner's line at " + std::to_string(at) + "\n";
}

// The expected lines leave out the standard flags, which the test appends for every row.
struct ListingCase {
    const char* name;
    std::vector<Flag> flags;
    std::string lines; // before StandardFlags' lines
};

// Lets GoogleTest show a row by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const ListingCase& c) {
    return out << c.name;
}

class FlagListing : public ::testing::TestWithParam<ListingCase> {};

// The whole text is compared, so order, padding and line ends all count.
TEST_P(FlagListing, ShowsEachFlagAsItIsListedThenTheStandardFlags) {
    const FlagTable table(GetParam().flags, column);
    EXPECT_EQ(table.usageLines(), GetParam().lines + StandardFlags::usageLines(column));
}

// "  --id NAME" has 11 characters and gets one space, which puts its help just at column 12. "
// --discovery PREFIX" is already past the column and still gets one space, so label and help never
// touch. A flag beside the next shares that one's line and help, with the values of both left out:
// "  --cert, --key both". A flag told in another's help has no line of its own.
const ListingCase listings[] = {
    {"ValueAfterTheName", {FlagTable::alone("--port", "N", "the port")}, "  --port N  the port\n"},
    {"NoValue", {FlagTable::alone("--forget", "", "and end")}, "  --forget  and end\n"},
    {"LabelPastTheColumnKeepsOneSpace",
     {FlagTable::alone("--discovery", "PREFIX", "the prefix")},
     "  --discovery PREFIX the prefix\n"},
    {"FurtherLinesAtTheColumn",
     {FlagTable::alone("--id", "NAME", "the id\nNAME-1 to NAME-N\n")},
     "  --id NAME the id\n            NAME-1 to NAME-N\n"},
    {"NoHelpIsTheLabelAlone", {FlagTable::alone("--quiet", "", "")}, "  --quiet\n"},
    {"BesideTheNextByNamesAlone",
     {FlagTable::besideNext("--cert", "FILE"), FlagTable::alone("--key", "FILE", "both")},
     "  --cert, --key both\n"},
    {"ToldInAnothersHelp",
     {FlagTable::alone("--user", "NAME", "the password from --password"),
      FlagTable::inAnother("--password", "FILE"), FlagTable::alone("--tls", "", "on")},
     "  --user NAME the password from --password\n  --tls     on\n"},
    {"OwnersLinesThenTheHelpBelow",
     {FlagTable::ownedBy("--strategy", "NAME", ownerLines, "and more"),
      FlagTable::ownedBy("--plain", "NAME", ownerLines, "")},
     "owner's line at 12\n            and more\nowner's line at 12\n"},
    {"InTheTablesOrder",
     {FlagTable::alone("--b", "", "second"), FlagTable::alone("--a", "", "first")},
     "  --b       second\n  --a       first\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, FlagListing, ::testing::ValuesIn(listings),
                         [](const auto& info) { return std::string(info.param.name); });

// Every flag is taken however --help lists it; one that --help shows with a
// value wants one, one without takes none.
TEST(FlagTable, TakesEveryFlagOfTheTableAndOnlyThose) {
    // Holds one flag or more of each way of listing, so a way that hides a flag from the help
    // cannot also hide it from the reader.
    const FlagTable table(
        {FlagTable::alone("--port", "N", "the port"), FlagTable::alone("--forget", "", "and end"),
         FlagTable::inAnother("--password", "FILE"), FlagTable::besideNext("--cert", "FILE"),
         FlagTable::alone("--key", "FILE", "both"),
         FlagTable::ownedBy("--strategy", "NAME", ownerLines, "")},
        column);
    // The value's name in the table decides what is demanded: an empty one means that "--forget=1"
    // is an error, any other that the flag must not stand alone. A value is taken both as the next
    // argument and after '='.
    for (const Flag& flag : table.flags()) {
        if (flag.value.empty()) {
            EXPECT_TRUE(table.read({flag.name}).has(flag.name)) << flag.name;
            EXPECT_THROW(table.read({flag.name + "=1"}), UsageError) << flag.name;
        } else {
            EXPECT_EQ(table.read({flag.name, "1"}).value(flag.name), "1") << flag.name;
            EXPECT_EQ(table.read({flag.name + "=2"}).value(flag.name), "2") << flag.name;
            EXPECT_THROW(table.read({flag.name}), UsageError) << flag.name;
        }
    }
    // Neither -h nor --help is in the table above; the reader knows them by itself and reports the
    // short form under the long name.
    EXPECT_TRUE(table.read({"-h"}).has("--help"));
    // "--keyfile" begins like the table's "--key", but a name has to match as a whole.
    EXPECT_THROW(table.read({"--keyfile", "k"}), UsageError);
    // A flag given twice is refused, so neither value silently wins.
    EXPECT_THROW(table.read({"--port", "1", "--port", "2"}), UsageError);
}

} // namespace
