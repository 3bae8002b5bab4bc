/*
 * Checks the text DemoDisplay makes of a room and the bytes it writes to its streams. The first
 * group compares lines: frame() lays out a whole frame, and fitted() cuts, crops or rearranges it
 * for a window of a given size. The second group sends frames and notes through a display writing
 * to string streams, either in place with escape sequences or as plain text, and compares the
 * output byte for byte. Rooms come from small maps parsed into a RoomSimulator, whose picture()
 * goes into the frame.
 */
#include "DemoDisplay.h"

#include "MapParser.h"
#include "RoomSimulator.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(DemoDisplay, FrameShowsRoomCoverageAndAlignedDeviceLines) {
    // The robot's own cell counts as free, so this room has 3 free cells. Device texts line up
    // after the longest name: [SweepingUnit] has 14 characters and [DriveMotor] 12, so the latter
    // is followed by three spaces, not one.
    RoomSimulator simulator(MapParser::parse("#####\n#..>#\n#####\n", "room"));
    const std::vector<std::string> frame =
        DemoDisplay::frame("status", simulator.picture(),
                           {{"[DriveMotor]", "[DriveMotor] stop"},
                            {"[SweepingUnit]", "[SweepingUnit] clean with power 50"}});
    const std::vector<std::string> expected = {
        "status",
        "",
        "#####",
        "#..>#",
        "#####",
        "cleaned 0 of 3 free cells (0%)",
        "# wall  F furniture  . floor  * dust  o cleaned  D dock  ^>v< robot",
        "",
        "[DriveMotor]   stop",
        "[SweepingUnit] clean with power 50",
    };
    EXPECT_EQ(frame, expected);
}

// A room of 60 x 20 cells with the robot at (45, 15), dust everywhere else.
RoomPicture largeRoom() {
    std::string map(60, '#');
    map += '\n';
    for (int y = 1; y < 19; ++y) {
        std::string row = "#" + std::string(58, '*') + "#\n";
        if (y == 15) {
            // Replaces the dust at x = 45; the wall at index 0 makes string index and column the
            // same.
            row[45] = '>';
        }
        map += row;
    }
    map += std::string(60, '#') + "\n";
    return RoomSimulator(MapParser::parse(map, "large")).picture();
}

DemoDisplay::Frame frameOf(const std::optional<RoomPicture>& room) {
    return {"rvc-demo: cleaning, 3 s of 20 (simulator 127.0.0.1:40000)",
            room,
            {{"[DriveMotor]", "[DriveMotor] move forward"},
             {"[SweepingUnit]", "[SweepingUnit] clean with power 50"},
             {"[SimulatorDustSensor]", "[SimulatorDustSensor] dust detected: true"}}};
}

struct FitCase {
    const char* name;
    DemoDisplay::Size size;
    bool largeRoom;
    std::vector<std::string> notes;
};

class DemoDisplayFit : public ::testing::TestWithParam<FitCase> {};

// Whatever the window, a frame leaves its last row free, cuts no line past
// its edge, keeps the status line first and the messages last, and shows the
// robot whenever a row of the room fits.
TEST_P(DemoDisplayFit, FitsTheWindowAroundTheRobot) {
    const FitCase& fit = GetParam();
    const RoomPicture room =
        fit.largeRoom ? largeRoom() : RoomSimulator(MapParser::defaultRoom()).picture();
    const std::vector<std::string> lines = DemoDisplay::fitted(frameOf(room), fit.notes, fit.size);
    ASSERT_FALSE(lines.empty());
    // One line is allowed even in a window of one row, where rows - 1 would be 0.
    EXPECT_LE(lines.size(), static_cast<std::size_t>(std::max(fit.size.rows - 1, 1)));
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(fit.size.columns)) << line;
    }
    const auto columns = static_cast<std::size_t>(fit.size.columns);
    EXPECT_EQ(lines.front(), frameOf(room).status.substr(0, columns));
    if (!fit.notes.empty()) {
        // The message, wrapped at the window's edge, on the last lines.
        const std::string& note = fit.notes.back();
        // Rounds up: the message of 80 characters in 40 columns gives (80 + 39) / 40 = 2 lines,
        // and one of 81 would give 3.
        const std::size_t noteLines = (note.size() + columns - 1) / columns;
        ASSERT_GE(lines.size(), noteLines);
        std::string shown;
        for (auto line = lines.end() - static_cast<long>(noteLines); line != lines.end(); ++line) {
            shown += *line;
        }
        EXPECT_EQ(shown, note);
    }
    // The letter v is also a robot sign, so lines that hold it as plain text must not count:
    // device lines such as [DriveMotor] and the status line starting with rvc-demo.
    const bool robotShown = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find_first_of("^>v<") != std::string::npos && line.rfind("[", 0) != 0 &&
               line.rfind("rvc-demo", 0) != 0;
    });
    // The robot needs the status line and at least one row of the room, plus two lines for the
    // message, which wraps to two at 40 columns. In the window of 2 rows a single line remains, 1
    // >= 2 is false, and no robot may show.
    EXPECT_EQ(robotShown, lines.size() >= 2 + fit.notes.size() * 2);
}

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const FitCase& fit, std::ostream* out) {
    *out << fit.name;
}

const FitCase fitCases[] = {
    {"LargeRoomIn40x12", {40, 12}, true, {}},
    {"LargeRoomIn40x12WithAMessage",
     {40, 12},
     true,
     {"rvc-demo: the simulator at 127.0.0.1:40000 stopped answering; stopping the robot"}},
    {"LargeRoomIn20x5", {20, 5}, true, {}},
    {"BuiltInRoomIn50x12", {50, 12}, false, {}},
    {"BuiltInRoomInTwoRows", {30, 2}, false, {}},
    {"OneColumnOneRow", {1, 1}, false, {}},
};

// Case names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Windows, DemoDisplayFit, ::testing::ValuesIn(fitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DemoDisplay, AFrameThatFitsIsShownWhole) {
    const RoomPicture room = RoomSimulator(MapParser::defaultRoom()).picture();
    const DemoDisplay::Frame frame = frameOf(room);
    EXPECT_EQ(DemoDisplay::fitted(frame, {}, {80, 24}),
              DemoDisplay::frame(frame.status, frame.room, frame.deviceLines));
}

// A room of 40 x 6 cells and, as its own map, the same: side by side they
// are 84 columns wide.
DemoDisplay::Frame wideFrameWithOwnMap() {
    std::string map = std::string(40, '#') + "\n";
    for (int y = 1; y < 5; ++y) {
        // Row 3 is bare floor, so the robot's row starts with the distinctive text the tests
        // search for, a wall, four floor cells and the robot.
        map += "#" + std::string(38, y == 3 ? '.' : '*') + "#\n";
    }
    // A row takes 41 characters with its line feed, so this index is row 3, column 5.
    map[41 * 3 + 5] = '>';
    map += std::string(40, '#') + "\n";
    const RoomPicture room = RoomSimulator(MapParser::parse(map, "wide")).picture();
    DemoDisplay::Frame frame = frameOf(room);
    frame.ownMap = room;
    return frame;
}

bool startsALine(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(start, 0) == 0; });
}

TEST(DemoDisplay, AnOwnMapThatDoesNotFitBesideTheRoomGoesUnderItWithItsLegend) {
    const DemoDisplay::Frame frame = wideFrameWithOwnMap();
    const std::vector<std::string> lines = DemoDisplay::fitted(frame, {}, {80, 24});
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 80U) << line;
    }
    // 152 is 4 inner rows of 38 cells, the robot's cell included.
    EXPECT_TRUE(startsALine(lines, "its own map: cleaned 0 of 152 free cells (0%)"));
    EXPECT_TRUE(startsALine(lines, "its own map: # wall  . floor"));
    EXPECT_TRUE(startsALine(lines, "# wall  F furniture"));
    const auto robotRows = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("#....>", 0) == 0;
    });
    EXPECT_EQ(robotRows, 2) << "the robot in the room and in its own map";

    // Short of rows, each is cropped around the robot, and both are shown.
    const std::vector<std::string> few = DemoDisplay::fitted(frame, {}, {80, 10});
    // Ten rows less the free last one leave 9 lines for the status, both maps and the rest.
    EXPECT_LE(few.size(), 9U);
    EXPECT_EQ(std::count_if(few.begin(), few.end(),
                            [](const std::string& line) { return line.rfind("#....>", 0) == 0; }),
              2);

    // Wide enough, the own map stays beside the room.
    const std::vector<std::string> wide = DemoDisplay::fitted(frame, {}, {150, 24});
    EXPECT_FALSE(startsALine(wide, "its own map:"));
    EXPECT_EQ(wide, DemoDisplay::frame(frame.status, frame.room, frame.deviceLines, frame.ownMap));
}

TEST(DemoDisplay, CroppedRoomKeepsTheRobotNearTheMiddle) {
    const std::vector<std::string> lines = DemoDisplay::fitted(frameOf(largeRoom()), {}, {40, 12});
    // The status line, then the room: 40 of its 60 columns, the robot's
    // column 45 at 25 of them (the crop reaches the right wall).
    const auto robotRow = std::find_if(lines.begin() + 1, lines.end(), [](const std::string& line) {
        return line.find('>') != std::string::npos;
    });
    ASSERT_NE(robotRow, lines.end());
    // Centred on column 45, a crop of 40 would start at 25 and run past the wall. The last start
    // that fits is 60 - 40 = 20, which puts the robot at 45 - 20 = 25.
    EXPECT_EQ(robotRow->find('>'), 25U);
    EXPECT_EQ(robotRow->back(), '#');
}

TEST(DemoDisplay, InPlaceDrawsFromTheTopAndClearsWhatTheFrameDoesNotCover) {
    std::ostringstream screen;
    std::ostringstream messages;
    DemoDisplay display(
        screen, messages,
        [] {
            // Twenty columns cut the line about the silent simulator after "does ", and four rows
            // leave three lines for the frame.
            return DemoDisplay::Size{20, 4};
        },
        true);
    display.show({"one", std::nullopt, {}});
    display.show({"two", std::nullopt, {}});
    display.note("a note");
    display.finish({"end", std::nullopt, {}});
    // ESC[H moves the cursor to the top left, ESC[K clears the rest of a line and ESC[J everything
    // below. Without them, remains of a longer earlier frame would stay visible.
    const std::string first = "\x1b[Hone\x1b[K\n\x1b[K\n(the simulator does \x1b[K\n\x1b[J";
    const std::string second = "\x1b[Htwo\x1b[K\n\x1b[K\n(the simulator does \x1b[K\n\x1b[J";
    // The note redraws the last frame at once, and with only three lines to use it takes the place
    // of the blank one.
    const std::string noted = "\x1b[Htwo\x1b[K\n(the simulator does \x1b[K\na note\x1b[K\n\x1b[J";
    // On the alternate screen without the cursor, then back to the normal
    // screen, where the last frame stays with the message below it.
    const std::string last = "end\n(the simulator does \na note\n";
    // ESC[?1049h and ESC[?1049l enter and leave the alternate screen, ESC[?25l and ESC[?25h hide
    // and show the cursor. The last frame must come after leaving, since what is drawn on the
    // alternate screen disappears with it.
    EXPECT_EQ(screen.str(), "\x1b[?1049h\x1b[?25l" + first + second + noted +
                                "\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l" + last);
    EXPECT_EQ(messages.str(), "") << "stderr shares the screen: the frame shows the message";
}

TEST(DemoDisplay, MessagesOnTheScreenAreKeptWhenTheLiveViewEndsWithoutAFrame) {
    std::ostringstream screen;
    std::ostringstream messages;
    {
        // The inner scope destroys the display before the checks: its destructor restores the
        // screen and then has to pass on the note, which would otherwise vanish with the alternate
        // screen.
        DemoDisplay display(
            screen, messages, [] { return DemoDisplay::Size{}; }, true);
        display.show({"one", std::nullopt, {}});
        display.note("a note");
    }
    EXPECT_NE(screen.str().find("\x1b[?25h\x1b[?1049l"), std::string::npos);
    EXPECT_EQ(messages.str(), "a note\n");
}

TEST(DemoDisplay, PlainFramesFollowOneAnotherAndMessagesGoToTheirStream) {
    std::ostringstream screen;
    std::ostringstream messages;
    // Without a size function the display writes no escape sequences and ends each frame with a
    // blank line.
    DemoDisplay display(screen, messages);
    display.show({"one", std::nullopt, {}});
    display.note("a note");
    display.show({"two", std::nullopt, {}});
    EXPECT_EQ(screen.str(), "one\n\n(the simulator does not answer)\n\n"
                            "two\n\n(the simulator does not answer)\n\n");
    EXPECT_EQ(messages.str(), "a note\n");
}

TEST(DemoDisplay, InPlaceMessagesAlsoGoToAStreamOffTheScreen) {
    std::ostringstream screen;
    std::ostringstream messages;
    // The final false says that messages do not share the screen, so the note reaches their stream
    // while the display is still alive.
    DemoDisplay display(
        screen, messages, [] { return DemoDisplay::Size{}; }, false);
    display.note("a note");
    EXPECT_EQ(messages.str(), "a note\n");
}

} // namespace
