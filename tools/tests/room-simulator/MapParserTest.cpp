/*
 * Checks how map text becomes a room with a start cell, a heading and an optional battery, and how
 * a bad map is reported. Two tables drive the parser: one pairs faulty texts with the exact
 * message, line and column, the other pairs battery lines with the capacity they give. The
 * remaining tests cover single glyphs, the built-in and shipped maps, and reading from files. The
 * last two read a FIFO in a second thread, where either a stop descriptor or a writer ends the
 * wait.
 */
#include "MapParser.h"

#include "EventDescriptor.h"
#include "MapError.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct BadMap {
    const char* name;
    std::string text;
    std::string message; // what() of the MapError
    // Line and column count from 1. Both are 0 when the fault belongs to the whole map, as with a
    // missing start cell, and the message then names no place either.
    int line;
    int column;
};

std::ostream& operator<<(std::ostream& out, const BadMap& map) {
    return out << map.name;
}

// Each row gets its own line end, so rows(200, ".") after the one line "^" makes 201 rows, one
// more than the limit.
std::string rows(int count, const std::string& row) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += row + "\n";
    }
    return text;
}

class MapParserErrors : public ::testing::TestWithParam<BadMap> {};

// FAIL() returns from the test, so a text that parses by mistake is reported at once. An exception
// of another type is not caught here and fails the case too.
TEST_P(MapParserErrors, NameTheFaultAndItsPlace) {
    const BadMap& map = GetParam();
    try {
        MapParser::parse(map.text, "room.txt");
        FAIL() << "parsed";
    } catch (const MapError& error) {
        EXPECT_EQ(std::string(error.what()), map.message);
        EXPECT_EQ(error.line(), map.line);
        EXPECT_EQ(error.column(), map.column);
    }
}

// This and the next string must stay above the table: objects of one file are initialised from top
// to bottom, and the table's messages are built from them.
const std::string expected = " (expected one of # F . * ^ > v < or a blank)";
// Begins with the quote that closes the value, so a row adds it straight after the value's text:
// "'0" plus this reads '0' is neither and so on.
const std::string refusedCapacity =
    "' is neither a whole number of units from 1 to 1000000 nor 'none'";

// Columns point at the value, not at the keyword. In "battery 0" the word takes columns 1 to 7 and
// the blank 8, so the fault is at 9; a second blank moves it to 10, and a missing or glued value
// puts it at 8. For a row that is too long it is the first cell past the limit, 201. Comments and
// battery lines count as lines here, though they are no rows. A value is quoted with unprintable
// bytes as \x1b and cut short with dots when long.
const BadMap badMaps[] = {
    {"UnknownCell", "####\n#.x^#\n", "room.txt:2:3: unknown cell 'x'" + expected, 2, 3},
    {"Tab", "#\t^#\n", "room.txt:1:2: unknown cell byte 0x09" + expected, 1, 2},
    {"NotAscii", "#^\xc3\xa9#\n", "room.txt:1:3: unknown cell byte 0xc3" + expected, 1, 3},
    {"LowerCaseFurniture", "#^f#\n", "room.txt:1:3: unknown cell 'f'" + expected, 1, 3},
    {"CommentsCountAsLines", "; a room\n; by me\n#^#?\n",
     "room.txt:3:4: unknown cell '?'" + expected, 3, 4},
    {"SecondStartCell", "#.^.#\n#..<#\n",
     "room.txt:2:4: a second robot start cell (the first is at 1:3)", 2, 4},
    {"NoStartCell", "#####\n#...#\n#####\n", "room.txt: no robot start cell (one of ^ > v <)", 0,
     0},
    {"EmptyText", "", "room.txt: no robot start cell (one of ^ > v <)", 0, 0},
    {"CommentsOnly", "; nothing here\n", "room.txt: no robot start cell (one of ^ > v <)", 0, 0},
    {"RowTooLong", "^\n" + std::string(201, '.') + "\n",
     "room.txt:2:201: row longer than 200 cells", 2, 201},
    {"TooManyRows", "^\n" + rows(200, "."), "room.txt:201:1: more than 200 rows", 201, 1},
    {"BatteryZero", "battery 0\n#^#\n", "room.txt:1:9: battery capacity '0" + refusedCapacity, 1,
     9},
    {"BatteryAboveMost", "#^#\nbattery 1000001\n",
     "room.txt:2:9: battery capacity '1000001" + refusedCapacity, 2, 9},
    {"BatteryDigitsPastAnInt", "battery 99999999999\n#^#\n",
     "room.txt:1:9: battery capacity '99999999999" + refusedCapacity, 1, 9},
    {"BatteryZeros", "battery 000\n#^#\n", "room.txt:1:9: battery capacity '000" + refusedCapacity,
     1, 9},
    {"BatteryNegative", "battery -5\n#^#\n", "room.txt:1:9: battery capacity '-5" + refusedCapacity,
     1, 9},
    {"BatteryWord", "battery  lots \n#^#\n",
     "room.txt:1:10: battery capacity 'lots" + refusedCapacity, 1, 10},
    {"BatteryWithoutValue", "battery\n#^#\n", "room.txt:1:8: battery capacity '" + refusedCapacity,
     1, 8},
    {"BatteryTwoValues", "battery 10 20\n#^#\n",
     "room.txt:1:9: battery capacity '10 20" + refusedCapacity, 1, 9},
    {"BatteryGluedToItsValue", "battery300\n#^#\n",
     "room.txt:1:8: battery capacity '300" + refusedCapacity, 1, 8},
    {"BatteryValueShownShortAndPrintable", "battery 12\x1b[2J" + std::string(30, '9') + "\n#^#\n",
     "room.txt:1:9: battery capacity '12\\x1b[2J99999999999999..." + refusedCapacity, 1, 9},
    {"SecondBatteryLine", "battery 10\n#^#\nbattery none\n",
     "room.txt:3:1: a second battery line (the first is line 1)", 3, 1},
    {"BatteryLineCountsAsALine", "battery 5\n#x^#\n", "room.txt:2:2: unknown cell 'x'" + expected,
     2, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, MapParserErrors, ::testing::ValuesIn(badMaps),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines end in CR LF, and neither the comment nor the blank lines at the end become rows, which
// leaves a height of 3. Positions count from 0 within the rows, so the start cell on the fourth
// line of text is at 2, 2. In the picture that cell is plain floor, and "#.>" is filled up to the
// widest row as "#..##".
TEST(MapParser, ReadsCellsStartAndHeading) {
    const Room room = MapParser::parse("; comment\r\n"
                                       "#####\r\n"
                                       "#*F #\r\n"
                                       "#.>\r\n"
                                       "\r\n"
                                       "\r\n",
                                       "room.txt");
    EXPECT_EQ(room.width(), 5);
    EXPECT_EQ(room.height(), 3);
    EXPECT_EQ(room.robot().x, 2);
    EXPECT_EQ(room.robot().y, 2);
    EXPECT_EQ(room.heading(), Heading::east);
    // The short last row is padded with wall; a blank is floor.
    const std::vector<std::string> expectedRows = {"#####", "#*F.#", "#..##"};
    EXPECT_EQ(room.picture().rows, expectedRows);
}

struct BatteryLine {
    const char* name;
    std::string text;
    // The outer optional says whether there is a battery line, the inner one whether it names a
    // number. "battery none" is thus std::optional<int>(), an outer value holding an empty inner
    // one; std::nullopt in its place would mean no line at all.
    std::optional<std::optional<int>> capacity; // nothing: no battery given
};

class MapParserBattery : public ::testing::TestWithParam<BatteryLine> {};

// The battery line is no row: the room is the same with it and without.
TEST_P(MapParserBattery, GivesTheCapacityAndLeavesTheRoom) {
    const MapParser::Map map = MapParser::parseMap(GetParam().text, "room.txt");
    // Has to be an ASSERT: the checks below read the expected capacity, which holds nothing when
    // no battery is expected.
    ASSERT_EQ(map.battery.has_value(), GetParam().capacity.has_value());
    if (map.battery) {
        EXPECT_EQ(map.battery->isEndless(), !GetParam().capacity->has_value());
        // An endless battery reports a capacity of 0, so capacity alone cannot tell it from an
        // empty one; isEndless() does.
        EXPECT_EQ(map.battery->capacity(), GetParam().capacity->value_or(0));
        EXPECT_EQ(map.battery->level(), map.battery->capacity()); // full at the start
    }
    EXPECT_EQ(map.room.picture().rows, std::vector<std::string>({"###", "#.#", "###"}));
}

// The line may stand before, between or after the rows, with blanks and a carriage return round
// the value. Leading zeros do not count towards its size: 000000000042 is 42.
const BatteryLine batteryLines[] = {
    {"None", "###\n#^#\n###\n", std::nullopt},
    {"Least", "battery 1\n###\n#^#\n###\n", std::optional<int>(1)},
    {"Most", "battery 1000000\n###\n#^#\n###\n", std::optional<int>(1000000)},
    {"Endless", "battery none\n###\n#^#\n###\n", std::optional<int>()},
    {"BlanksAndCarriageReturn", "battery   250  \r\n###\n#^#\n###\n", std::optional<int>(250)},
    {"LeadingZeros", "battery 000000000042\n###\n#^#\n###\n", std::optional<int>(42)},
    {"AmongTheRows", "###\n#^#\nbattery 42\n###\n", std::optional<int>(42)},
    {"AfterTheRows", "; a cell\n###\n#^#\n###\n\nbattery 7\n\n", std::optional<int>(7)},
};

INSTANTIATE_TEST_SUITE_P(Table, MapParserBattery, ::testing::ValuesIn(batteryLines),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows have no walls, so this also shows that a room need not be closed to parse.
TEST(MapParser, EachGlyphGivesItsHeading) {
    const std::pair<char, Heading> glyphs[] = {
        {'^', Heading::north}, {'>', Heading::east}, {'v', Heading::south}, {'<', Heading::west}};
    for (const auto& [glyph, heading] : glyphs) {
        EXPECT_EQ(MapParser::parse(std::string(".") + glyph + ".", "room.txt").heading(), heading)
            << glyph;
    }
}

TEST(MapParser, BuiltInRoomParses) {
    const Room room = MapParser::defaultRoom();
    EXPECT_GT(room.picture().freeCells(), 50U);
    EXPECT_FALSE(room.isBlocked(room.robot().x, room.robot().y));
}

// Every map that ships in maps/ loads, with room to clean; the living room
// there is the built-in one, as `rvc-sim --print-map` writes it.
TEST(ShippedMaps, EachLoadsAndTheLivingRoomIsTheBuiltInOne) {
    // The macro must expand to a string with the folder's path.
    const std::string folder = RVC_MAPS_DIR;
    std::size_t maps = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".txt") {
            const Room room = MapParser::loadFile(entry.path().string());
            EXPECT_GT(room.picture().freeCells(), 50U) << entry.path();
            ++maps;
        }
    }
    // Without this an empty folder would pass, since the loop would then check nothing.
    EXPECT_GE(maps, 3U);
    std::ifstream livingRoom(folder + "/living-room.txt");
    const std::string text((std::istreambuf_iterator<char>(livingRoom)),
                           std::istreambuf_iterator<char>());
    // Compared byte for byte, so a change to the built-in map needs the same change in the shipped
    // file. If that file is missing the text is empty and the comparison fails.
    EXPECT_EQ(text, MapParser::defaultMap());
}

// The message is the path followed by the system's text for the error, with no line or column, as
// nothing has been parsed yet.
TEST(MapParser, MissingFileIsNamed) {
    try {
        MapParser::loadFile("/nonexistent/room.txt");
        FAIL() << "loaded";
    } catch (const MapError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "/nonexistent/room.txt: cannot read the map: No such file or directory");
    }
}

TEST(MapParser, DirectoryIsRefused) {
    // Opening a directory for reading can succeed on Linux, with the error coming only from the
    // read, so a check of the open alone would not do.
    EXPECT_THROW(MapParser::loadFile("/tmp"), MapError);
}

TEST(MapParser, FileIsParsedWithItsNameInErrors) {
    // A writable array, because mkstemp replaces the six X in place; the result is the name
    // expected in the message.
    char path[] = "/tmp/rvc-map-XXXXXX";
    const int descriptor = ::mkstemp(path);
    ASSERT_GE(descriptor, 0);
    const std::string text = "#^#\n#x#\n";
    ASSERT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(descriptor);
    try {
        MapParser::loadFile(path);
        // ADD_FAILURE goes on where FAIL would return, so the temporary file is removed in either
        // case.
        ADD_FAILURE() << "loaded";
    } catch (const MapError& error) {
        EXPECT_EQ(std::string(error.what()),
                  std::string(path) + ":2:2: unknown cell 'x'" + expected);
    }
    ::unlink(path);
}

// A FIFO that nobody writes to holds the reader until the stop descriptor
// turns readable; one that gets a map gives its text.
class MapFromFifo : public ::testing::Test {
protected:
    void SetUp() override {
        // Fills in the X of the template in place, so the path can be built only after this call.
        // A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_NE(::mkdtemp(directory.data()), nullptr);
        path = std::string(directory.data()) + "/map";
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    // The FIFO goes first, since rmdir removes only an empty directory.
    void TearDown() override {
        ::unlink(path.c_str());
        ::rmdir(directory.data());
    }

    std::array<char, 24> directory{"/tmp/rvc-fifo-XXXXXX"};
    std::string path;
};

TEST_F(MapFromFifo, StopDescriptorEndsTheWaitForAWriter) {
    const EventDescriptor stop;
    // Starts with a value, so an empty result at the end can come only from readFile and not from
    // a reader that never assigned it.
    std::optional<std::string> text = std::string("not read");
    std::thread reader([&] { text = MapParser::readFile(path, stop.descriptor()); });
    // May run before the reader has begun to wait, so the notice has to remain readable until
    // then; otherwise the join would hang.
    stop.notify();
    reader.join();
    EXPECT_FALSE(text.has_value());
}

TEST_F(MapFromFifo, WriterGivesTheMap) {
    // Stays silent throughout this test, so the text has to come from the writer.
    const EventDescriptor stop;
    std::optional<std::string> text;
    std::thread reader([&] { text = MapParser::readFile(path, stop.descriptor()); });
    {
        // Opening for writing waits for the reader's open.
        std::ofstream writer(path);
        writer << "#^#\n";
    }
    // The writer is closed by the end of its block, before this join: a FIFO gives its reader the
    // end of file only once the last writer has closed it. The join also has to come before text
    // is read, as the thread writes it.
    reader.join();
    EXPECT_EQ(text, std::optional<std::string>("#^#\n"));
}

} // namespace
