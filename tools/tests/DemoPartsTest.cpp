#include "ConsoleLineBuffer.h"
#include "DemoDisplay.h"
#include "DemoOptions.h"
#include "FileDescriptor.h"
#include "MapParser.h"
#include "RoomSimulator.h"
#include "RoomWatcher.h"
#include "SimulatorClient.h"
#include "SimulatorDriveMotor.h"
#include "SimulatorDustSensor.h"
#include "SimulatorNetwork.h"
#include "SimulatorRoomReader.h"
#include "SimulatorSweepingUnit.h"
#include "StreamRedirect.h"
#include "UdpSimulatorServer.h"
#include "UsageError.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// --- command line ---------------------------------------------------------

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string error; // empty: parses
    int seconds = 20;
    std::string host = {};
    int port = 0;
};

std::ostream& operator<<(std::ostream& out, const CommandLineCase& c) {
    return out << c.name;
}

class DemoCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(DemoCommandLine, ParsesOrNamesTheFault) {
    const CommandLineCase& c = GetParam();
    if (!c.error.empty()) {
        try {
            DemoOptions::parse(c.arguments);
            FAIL() << "parsed";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        return;
    }
    const DemoOptions options = DemoOptions::parse(c.arguments);
    EXPECT_EQ(options.seconds, c.seconds);
    EXPECT_EQ(options.simulator.has_value(), !c.host.empty());
    if (options.simulator) {
        EXPECT_EQ(options.simulator->host, c.host);
        EXPECT_EQ(options.simulator->port, c.port);
    }
}

const std::string simWants =
    "option '--sim' wants HOST:PORT with an IPv4 host, such as 127.0.0.1:40123, not ";

const CommandLineCase commandLines[] = {
    {"Nothing", {}, ""},
    {"Seconds", {"--seconds", "5"}, "", 5},
    {"SecondsWithEquals", {"--seconds=7"}, "", 7},
    {"Simulator", {"--sim", "127.0.0.1:4000"}, "", 20, "127.0.0.1", 4000},
    {"MapAndSvg", {"--map", "room.txt", "--svg", "out.svg"}, ""},
    {"UnknownFlag", {"--fast"}, "unknown option '--fast'"},
    {"StrayArgument", {"room.txt"}, "unexpected argument 'room.txt'"},
    {"MissingValue", {"--seconds"}, "option '--seconds' needs a value"},
    {"ValueForAFlag", {"--help=yes"}, "option '--help' takes no value"},
    {"Twice", {"--seconds", "1", "--seconds", "2"}, "option '--seconds' given twice"},
    {"ZeroSeconds",
     {"--seconds", "0"},
     "option '--seconds' wants a whole number from 1 to 3600, not '0'"},
    {"SecondsNotANumber",
     {"--seconds", "5s"},
     "option '--seconds' wants a whole number from 1 to 3600, not '5s'"},
    {"NegativeSeconds",
     {"--seconds=-3"},
     "option '--seconds' wants a whole number from 1 to 3600, not '-3'"},
    {"HugeSeconds",
     {"--seconds", "99999999999999999999"},
     "option '--seconds' wants a whole number from 1 to 3600, not '99999999999999999999'"},
    {"SimulatorWithoutPort", {"--sim", "127.0.0.1"}, simWants + "'127.0.0.1'"},
    {"SimulatorByName", {"--sim", "localhost:4000"}, simWants + "'localhost:4000'"},
    {"SimulatorPortZero",
     {"--sim", "127.0.0.1:0"},
     "option '--sim' wants a whole number from 1 to 65535, not '0'"},
    {"MapWithSimulator",
     {"--sim", "127.0.0.1:4000", "--map", "room.txt"},
     "option '--map' is for the built-in simulator; with '--sim' give the map to rvc-sim"},
    {"EmptyMap", {"--map", ""}, "option '--map' wants a file name, not an empty one"},
    {"EmptyMapWithEquals", {"--map="}, "option '--map' wants a file name, not an empty one"},
    {"EmptySvg", {"--svg", ""}, "option '--svg' wants a file name, not an empty one"},
    {"SvgIsTheMap",
     {"--map", "room.txt", "--svg", "room.txt"},
     "option '--svg' names the map file 'room.txt'; the picture would overwrite it"},
    {"SvgIsTheMapByAnotherName",
     {"--map", "/etc/hostname", "--svg", "/etc/../etc/hostname"},
     "option '--svg' names the map file '/etc/hostname'; the picture would overwrite it"},
};

INSTANTIATE_TEST_SUITE_P(Table, DemoCommandLine, ::testing::ValuesIn(commandLines),
                         [](const auto& info) { return std::string(info.param.name); });

// --- console lines --------------------------------------------------------

TEST(ConsoleLineBuffer, KeepsLinesAndTheLatestOfEachDevice) {
    ConsoleLineBuffer buffer;
    std::ostream out(&buffer);
    out << "[DriveMotor] move forward\n[SweepingUnit] clean with power " << 50 << '\n';
    out << "no device\n[DriveMotor] st";
    out << "op\nunfinished";
    const std::vector<std::string> lines = {"[DriveMotor] move forward",
                                            "[SweepingUnit] clean with power 50", "no device",
                                            "[DriveMotor] stop"};
    EXPECT_EQ(buffer.lines(), lines);
    const std::vector<std::pair<std::string, std::string>> latest = {
        {"[DriveMotor]", "[DriveMotor] stop"},
        {"[SweepingUnit]", "[SweepingUnit] clean with power 50"}};
    EXPECT_EQ(buffer.latestByDevice(), latest);
}

TEST(ConsoleLineBuffer, WholeLinesFromSeveralThreads) {
    ConsoleLineBuffer buffer;
    constexpr int perThread = 500;
    auto writer = [&buffer](const std::string& line) {
        std::ostream out(&buffer);
        for (int i = 0; i < perThread; ++i) {
            out << line;
        }
    };
    std::thread first(writer, "[A] first\n");
    std::thread second(writer, "[B] second\n");
    first.join();
    second.join();
    const std::vector<std::string> lines = buffer.lines();
    ASSERT_EQ(lines.size(), 2U * perThread);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line == "[A] first" || line == "[B] second") << line;
    }
}

// --- devices --------------------------------------------------------------

// Notes every call of the devices under test, in order, in one journal.
using Journal = std::vector<std::string>;

class JournalMotor final : public AbstractDriveMotor {
public:
    explicit JournalMotor(Journal& journal) : journal(journal) {}
    void moveForward() override { journal.emplace_back("move forward"); }
    void moveBackward() override { journal.emplace_back("move backward"); }
    void stop() override { journal.emplace_back("stop"); }
    void rotateRight() override { journal.emplace_back("rotate right"); }
    void rotateLeft() override { journal.emplace_back("rotate left"); }

private:
    Journal& journal;
};

class JournalNetwork final : public AbstractNetwork {
public:
    JournalNetwork(Journal& journal, std::string answer)
        : journal(journal), answer(std::move(answer)) {}
    void connect() override { journal.emplace_back("connect"); }
    void send(const std::string& message) override { journal.push_back("send " + message); }
    std::string request(const std::string& message) override {
        journal.push_back("request " + message);
        return answer;
    }

private:
    Journal& journal;
    std::string answer;
};

// Notes each request, after the console lines written since the last one.
class ConsoleJournalNetwork final : public AbstractNetwork {
public:
    ConsoleJournalNetwork(Journal& journal, const ConsoleLineBuffer& console)
        : journal(journal), console(console) {}
    void connect() override { journal.emplace_back("connect"); }
    void send(const std::string& message) override { journal.push_back("send " + message); }
    std::string request(const std::string& message) override {
        const std::vector<std::string> lines = console.lines();
        journal.insert(journal.end(), lines.begin() + static_cast<std::ptrdiff_t>(linesSeen),
                       lines.end());
        linesSeen = lines.size();
        journal.push_back("request " + message);
        return "OK";
    }

private:
    Journal& journal;
    const ConsoleLineBuffer& console;
    std::size_t linesSeen = 0;
};

struct Motion {
    void (AbstractDriveMotor::*call)();
    Journal expected;
};

TEST(SimulatorDriveMotor, ReportsEachMotionThenHasTheSimulatorCarryItOut) {
    const Motion motions[] = {
        {&AbstractDriveMotor::moveForward, {"[DriveMotor] move forward", "request MOVE_FORWARD"}},
        {&AbstractDriveMotor::moveBackward,
         {"[DriveMotor] move backward", "request MOVE_BACKWARD"}},
        {&AbstractDriveMotor::stop, {"[DriveMotor] stop", "request STOP"}},
        {&AbstractDriveMotor::rotateRight, {"[DriveMotor] rotate right", "request ROTATE_RIGHT"}},
        {&AbstractDriveMotor::rotateLeft, {"[DriveMotor] rotate left", "request ROTATE_LEFT"}},
    };
    for (const Motion& motion : motions) {
        Journal journal;
        ConsoleLineBuffer console;
        SimulatorDriveMotor motor(std::make_shared<ConsoleJournalNetwork>(journal, console));
        {
            const StreamRedirect redirect(std::cout, &console);
            (motor.*(motion.call))();
        }
        EXPECT_EQ(journal, motion.expected);
        EXPECT_EQ(console.lines(), Journal{motion.expected.front()});
    }
}

TEST(SimulatorSweepingUnit, ReportsEverySwitchToTheSimulator) {
    Journal journal;
    ConsoleLineBuffer console;
    SimulatorSweepingUnit sweeper(std::make_shared<ConsoleJournalNetwork>(journal, console));
    {
        const StreamRedirect redirect(std::cout, &console);
        sweeper.clean(false);
        sweeper.turnOn();
        EXPECT_TRUE(sweeper.isOn());
        sweeper.clean(true);
        sweeper.turnOff();
        EXPECT_FALSE(sweeper.isOn());
        sweeper.turnOff();
    }
    EXPECT_EQ(journal, (Journal{"[SweepingUnit] cannot clean: power off", "request SWEEPER_ON",
                                "[SweepingUnit] boost mode", "[SweepingUnit] clean with power 100",
                                "request SWEEPER_OFF", "request SWEEPER_OFF"}));
}

TEST(SimulatorDevices, RefuseAnEmptySimulator) {
    EXPECT_THROW(SimulatorDriveMotor{nullptr}, std::invalid_argument);
    EXPECT_THROW(SimulatorSweepingUnit{nullptr}, std::invalid_argument);
}

struct DustCase {
    std::string reply;
    bool dust;
    std::string line;
};

TEST(SimulatorDustSensor, AsksTheSimulatorOnlyWhileOn) {
    const DustCase cases[] = {
        {"DUST 1", true, "[SimulatorDustSensor] dust detected: true"},
        {"DUST 0", false, "[SimulatorDustSensor] dust detected: false"},
        {"", false, "[SimulatorDustSensor] dust detected: false"},
        {"ERROR unknown command", false, "[SimulatorDustSensor] dust detected: false"},
    };
    for (const DustCase& c : cases) {
        Journal journal;
        SimulatorDustSensor sensor(std::make_shared<JournalNetwork>(journal, c.reply));
        ConsoleLineBuffer console;
        {
            const StreamRedirect redirect(std::cout, &console);
            EXPECT_FALSE(sensor.findDust());
            sensor.turnOn();
            EXPECT_EQ(sensor.findDust(), c.dust) << c.reply;
            sensor.turnOff();
            EXPECT_FALSE(sensor.isOn());
        }
        EXPECT_EQ(journal, Journal{"request FIND_DUST"});
        EXPECT_EQ(console.lines(),
                  (std::vector<std::string>{"[SimulatorDustSensor] cannot find dust: power off",
                                            c.line}));
    }
}

// --- the room on the wire -------------------------------------------------

// Hands each request to a simulator in this process, as the UDP server would.
class InProcessNetwork final : public AbstractNetwork {
public:
    explicit InProcessNetwork(std::shared_ptr<AbstractCommandHandler> handler)
        : handler(std::move(handler)) {}
    void connect() override {}
    void send(const std::string& message) override { handler->reply(message + "\n"); }
    std::string request(const std::string& message) override {
        return handler->reply(message + "\n");
    }

private:
    std::shared_ptr<AbstractCommandHandler> handler;
};

TEST(SimulatorRoomReader, ReadsTheRoomTheSimulatorHas) {
    auto simulator = std::make_shared<RoomSimulator>(MapParser::defaultRoom());
    simulator->reply("SWEEPER_ON\n");
    simulator->reply("MOVE_FORWARD\n");
    simulator->reply("ROTATE_RIGHT\n");
    SimulatorRoomReader reader(std::make_shared<InProcessNetwork>(simulator));
    const auto read = reader.read();
    ASSERT_TRUE(read.has_value());
    const RoomPicture expected = simulator->picture();
    EXPECT_EQ(read->rows, expected.rows);
    EXPECT_EQ(read->robotX, expected.robotX);
    EXPECT_EQ(read->robotY, expected.robotY);
    EXPECT_EQ(read->heading, Heading::east);
    EXPECT_TRUE(read->sweeping);
    EXPECT_EQ(read->cleanedCells(), 1U);
}

TEST(SimulatorRoomReader, AnyBadReplyGivesNoPicture) {
    const std::string replies[] = {"", "STATUS 5 5 2 2 N 0 0", "STATUS 5 5 9 2 N 0 0 8",
                                   "STATUS 5 5 2 2 Q 0 0 8", "OK"};
    for (const std::string& reply : replies) {
        Journal journal;
        SimulatorRoomReader reader(std::make_shared<JournalNetwork>(journal, reply));
        EXPECT_FALSE(reader.read().has_value()) << reply;
    }
    // A good STATUS followed by rows that are not rows.
    Journal journal;
    SimulatorRoomReader reader(std::make_shared<JournalNetwork>(journal, "STATUS 3 1 0 0 N 0 0 3"));
    EXPECT_FALSE(reader.read().has_value());
    EXPECT_EQ(journal, (Journal{"request STATUS", "request ROW 0"}));
}

// --- the room watcher -----------------------------------------------------

// Waits up to `timeout` for the watcher's news; true when it came.
bool newsWithin(const RoomWatcher& watcher, std::chrono::milliseconds timeout) {
    pollfd ready{watcher.descriptor(), POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(timeout.count())) == 1;
}

TEST(RoomWatcher, ReadsTheRoomAndTellsOfEachRead) {
    const UdpSimulatorServer server(std::make_shared<RoomSimulator>(MapParser::defaultRoom()),
                                    "127.0.0.1", 0);
    RoomWatcher watcher(std::make_shared<SimulatorNetwork>(
        std::make_shared<SimulatorClient>("127.0.0.1", server.port())));
    ASSERT_TRUE(newsWithin(watcher, std::chrono::seconds(5)));
    watcher.clearNews();
    const std::optional<RoomPicture> room = watcher.latest();
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->width, 16);
    EXPECT_EQ(room->height, 9);
    EXPECT_FALSE(watcher.stoppedAnswering());
    // Another read follows within its half second.
    EXPECT_TRUE(newsWithin(watcher, std::chrono::seconds(5)));
    EXPECT_TRUE(watcher.finalRead().has_value());
}

TEST(RoomWatcher, ASilentSimulatorIsReportedAfterOneUnansweredRequest) {
    // A bound socket that never answers.
    const FileDescriptor silent(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_GE(silent.get(), 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own type pun
    ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::getsockname(silent.get(), reinterpret_cast<sockaddr*>(&local), &length), 0);
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
    const auto began = std::chrono::steady_clock::now();
    RoomWatcher watcher(std::make_shared<SimulatorNetwork>(
        std::make_shared<SimulatorClient>("127.0.0.1", ntohs(local.sin_port))));
    ASSERT_TRUE(newsWithin(watcher, std::chrono::seconds(5)));
    EXPECT_TRUE(watcher.stoppedAnswering());
    EXPECT_FALSE(watcher.latest().has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(3500));
}

// --- the display ----------------------------------------------------------

TEST(DemoDisplay, FrameShowsRoomCoverageAndAlignedDeviceLines) {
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
        "# wall  F furniture  . floor  * dust  o cleaned  ^>v< robot",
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
    EXPECT_LE(lines.size(), static_cast<std::size_t>(std::max(fit.size.rows - 1, 1)));
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), static_cast<std::size_t>(fit.size.columns)) << line;
    }
    const auto columns = static_cast<std::size_t>(fit.size.columns);
    EXPECT_EQ(lines.front(), frameOf(room).status.substr(0, columns));
    if (!fit.notes.empty()) {
        // The message, wrapped at the window's edge, on the last lines.
        const std::string& note = fit.notes.back();
        const std::size_t noteLines = (note.size() + columns - 1) / columns;
        ASSERT_GE(lines.size(), noteLines);
        std::string shown;
        for (auto line = lines.end() - static_cast<long>(noteLines); line != lines.end(); ++line) {
            shown += *line;
        }
        EXPECT_EQ(shown, note);
    }
    const bool robotShown = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find_first_of("^>v<") != std::string::npos && line.rfind("[", 0) != 0 &&
               line.rfind("rvc-demo", 0) != 0;
    });
    EXPECT_EQ(robotShown, lines.size() >= 2 + fit.notes.size() * 2);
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

INSTANTIATE_TEST_SUITE_P(Windows, DemoDisplayFit, ::testing::ValuesIn(fitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DemoDisplay, AFrameThatFitsIsShownWhole) {
    const RoomPicture room = RoomSimulator(MapParser::defaultRoom()).picture();
    const DemoDisplay::Frame frame = frameOf(room);
    EXPECT_EQ(DemoDisplay::fitted(frame, {}, {80, 24}),
              DemoDisplay::frame(frame.status, frame.room, frame.deviceLines));
}

TEST(DemoDisplay, CroppedRoomKeepsTheRobotNearTheMiddle) {
    const std::vector<std::string> lines = DemoDisplay::fitted(frameOf(largeRoom()), {}, {40, 12});
    // The status line, then the room: 40 of its 60 columns, the robot's
    // column 45 at 25 of them (the crop reaches the right wall).
    const auto robotRow = std::find_if(lines.begin() + 1, lines.end(), [](const std::string& line) {
        return line.find('>') != std::string::npos;
    });
    ASSERT_NE(robotRow, lines.end());
    EXPECT_EQ(robotRow->find('>'), 25U);
    EXPECT_EQ(robotRow->back(), '#');
}

TEST(DemoDisplay, InPlaceDrawsFromTheTopAndClearsWhatTheFrameDoesNotCover) {
    std::ostringstream screen;
    std::ostringstream messages;
    DemoDisplay display(
        screen, messages,
        [] {
            return DemoDisplay::Size{20, 4};
        },
        true);
    display.show({"one", std::nullopt, {}});
    display.show({"two", std::nullopt, {}});
    display.note("a note");
    display.finish({"end", std::nullopt, {}});
    const std::string first = "\x1b[Hone\x1b[K\n\x1b[K\n(the simulator does \x1b[K\n\x1b[J";
    const std::string second = "\x1b[Htwo\x1b[K\n\x1b[K\n(the simulator does \x1b[K\n\x1b[J";
    const std::string noted = "\x1b[Htwo\x1b[K\n(the simulator does \x1b[K\na note\x1b[K\n\x1b[J";
    // On the alternate screen without the cursor, then back to the normal
    // screen, where the last frame stays with the message below it.
    const std::string last = "end\n(the simulator does \na note\n";
    EXPECT_EQ(screen.str(), "\x1b[?1049h\x1b[?25l" + first + second + noted +
                                "\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l" + last);
    EXPECT_EQ(messages.str(), "") << "stderr shares the screen: the frame shows the message";
}

TEST(DemoDisplay, MessagesOnTheScreenAreKeptWhenTheLiveViewEndsWithoutAFrame) {
    std::ostringstream screen;
    std::ostringstream messages;
    {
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
    DemoDisplay display(
        screen, messages, [] { return DemoDisplay::Size{}; }, false);
    display.note("a note");
    EXPECT_EQ(messages.str(), "a note\n");
}

} // namespace
