#include "ConsoleLineBuffer.h"
#include "DemoDisplay.h"
#include "DemoOptions.h"
#include "MapParser.h"
#include "RoomSimulator.h"
#include "SimulatorDriveMotor.h"
#include "SimulatorDustSensor.h"
#include "SimulatorRoomReader.h"
#include "SimulatorSweepingUnit.h"
#include "StreamRedirect.h"
#include "UsageError.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

TEST(DemoDisplay, InPlaceReplacesThePreviousFrame) {
    std::ostringstream inPlace;
    DemoDisplay display(inPlace, true);
    display.show({"one", "two"});
    display.show({"three"});
    EXPECT_EQ(inPlace.str(), "one\ntwo\n\x1b[2F\x1b[Jthree\n");

    std::ostringstream plain;
    DemoDisplay scrolling(plain, false);
    scrolling.show({"one", "two"});
    scrolling.show({"three"});
    EXPECT_EQ(plain.str(), "one\ntwo\nthree\n");
}

} // namespace
