#include "DemoOptions.h"

#include "UsageError.h"

#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string error; // empty: parses
    int seconds = 20;
    std::string host = {};
    int port = 0;
    StrategyChoice::Strategy strategy = StrategyChoice::Strategy::wall;
    bool simulatedTime = false;
    std::vector<int> rooms = {};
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
    EXPECT_EQ(options.strategy, c.strategy);
    EXPECT_EQ(options.simulatedTime, c.simulatedTime);
    EXPECT_EQ(options.rooms, c.rooms);
}

const std::string simWants = "option '--sim' wants HOST:PORT, such as localhost:24680, not ";

const std::string roomsWant = "option '--rooms' wants room ids such as 1,3, not ";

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
    {"SimulatorByName", {"--sim", "localhost:4000"}, "", 20, "127.0.0.1", 4000},
    {"SimulatorOnlyByIpv6",
     {"--sim", "[::1]:4000"},
     "option '--sim': the host '::1' does not resolve to an IPv4 address (Address family for "
     "hostname not supported)"},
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
    {"Bounce", {"--strategy", "bounce"}, "", 20, {}, 0, StrategyChoice::Strategy::bounce},
    {"MapOnSimulatedTime",
     {"--strategy=map", "--simulated-time", "--seconds", "3600"},
     "",
     3600,
     {},
     0,
     StrategyChoice::Strategy::map,
     true},
    // A large room takes longer than an hour to clean; simulated time allows a day.
    {"ADayOnSimulatedTime",
     {"--seconds", "86400", "--simulated-time"},
     "",
     86400,
     {},
     0,
     StrategyChoice::Strategy::wall,
     true},
    {"MoreThanADayOnSimulatedTime",
     {"--simulated-time", "--seconds", "86401"},
     "option '--seconds' wants a whole number from 1 to 86400, not '86401'"},
    {"MoreThanAnHourOnTheWallClock",
     {"--seconds", "3601"},
     "option '--seconds' wants a whole number from 1 to 3600, not '3601'"},
    {"SimulatedTimeWithSimulator",
     {"--simulated-time", "--sim", "127.0.0.1:4000"},
     "",
     20,
     "127.0.0.1",
     4000,
     StrategyChoice::Strategy::wall,
     true},
    {"Rooms",
     {"--strategy", "map", "--state", "kept", "--rooms", "3,1,12"},
     "",
     20,
     {},
     0,
     StrategyChoice::Strategy::map,
     false,
     {3, 1, 12}},
    {"RoomsWithoutState",
     {"--strategy", "map", "--rooms", "1"},
     "option '--rooms' needs '--state DIR', where the robot's rooms are kept"},
    {"RoomsWithoutTheMapStrategy",
     {"--state", "kept", "--rooms", "1"},
     "option '--rooms' is for '--strategy map', the robot that knows rooms"},
    {"RoomsEmpty", {"--strategy", "map", "--state", "kept", "--rooms="}, roomsWant + "''"},
    {"RoomsNotNumbers",
     {"--strategy", "map", "--state", "kept", "--rooms", "kitchen"},
     roomsWant + "'kitchen'"},
    {"RoomsWithAGap",
     {"--strategy", "map", "--state", "kept", "--rooms", "1,,2"},
     roomsWant + "'1,,2'"},
    {"RoomsEndingInAComma",
     {"--strategy", "map", "--state", "kept", "--rooms", "1,"},
     roomsWant + "'1,'"},
    {"RoomZero", {"--strategy", "map", "--state", "kept", "--rooms", "0"}, roomsWant + "'0'"},
    {"NegativeRoom", {"--strategy", "map", "--state", "kept", "--rooms", "-1"}, roomsWant + "'-1'"},
    {"RoomsWithSpaces",
     {"--strategy", "map", "--state", "kept", "--rooms", "1, 2"},
     roomsWant + "'1, 2'"},
    {"HugeRoom",
     {"--strategy", "map", "--state", "kept", "--rooms", "99999999999"},
     roomsWant + "'99999999999'"},
    {"UnknownStrategy",
     {"--strategy", "spiral"},
     "option '--strategy' wants wall, bounce or map, not 'spiral'"},
    {"StrategyNamedInCapitals",
     {"--strategy", "MAP"},
     "option '--strategy' wants wall, bounce or map, not 'MAP'"},
    {"EmptyStrategy", {"--strategy="}, "option '--strategy' wants wall, bounce or map, not ''"},
    {"SimulatedTimeTakesNoValue",
     {"--simulated-time=yes"},
     "option '--simulated-time' takes no value"},
};

INSTANTIATE_TEST_SUITE_P(Table, DemoCommandLine, ::testing::ValuesIn(commandLines),
                         [](const auto& info) { return std::string(info.param.name); });

// -h and --help answer wherever they stand, before the rest of the command
// line is checked.
TEST(DemoCommandLine, HelpComesBeforeTheRest) {
    const std::vector<std::string> asks[] = {
        {"-h"}, {"--seconds", "0", "--help"}, {"--fast", "-h"}, {"--sim", "no..such:1", "-h"}};
    for (const auto& arguments : asks) {
        EXPECT_TRUE(DemoOptions::parse(arguments).help) << ::testing::PrintToString(arguments);
    }
    EXPECT_FALSE(DemoOptions::parse({"--seconds", "5"}).help);
}

} // namespace
