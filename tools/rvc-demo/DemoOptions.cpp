#include "DemoOptions.h"

#include "BatteryFlag.h"
#include "CommandLine.h"
#include "FlagTable.h"
#include "MapParser.h"
#include "SimulatorFlag.h"
#include "StandardFlags.h"
#include "UsageError.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int maxSeconds = 3600;
// A large room takes the map robot more than ten simulated hours; a
// simulated day of the slowest strategy still passes in seconds.
constexpr int maxSimulatedSeconds = 86400;
// Room ids are small; more digits than an int holds are no id.
constexpr std::size_t maxRoomIdDigits = 9;

// Two names of one existing file, or one name twice.
bool sameFile(const std::string& first, const std::string& second) {
    struct stat firstStatus {};
    struct stat secondStatus {};
    if (::stat(first.c_str(), &firstStatus) == 0 && ::stat(second.c_str(), &secondStatus) == 0) {
        return firstStatus.st_dev == secondStatus.st_dev &&
               firstStatus.st_ino == secondStatus.st_ino;
    }
    return first == second;
}

// "1,3": room ids, each a whole number from 1, in the order to clean them.
std::vector<int> parseRooms(const std::string& text) {
    std::vector<int> ids;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string id = text.substr(from, comma - from);
        const bool digits = !id.empty() && id.size() <= maxRoomIdDigits &&
                            id.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(id) == 0) {
            throw UsageError("option '--rooms' wants room ids such as 1,3, not '" + text + "'");
        }
        ids.push_back(std::stoi(id));
        if (comma == text.size()) {
            return ids;
        }
        from = comma + 1;
    }
}

// The rooms are those of the map kept in the state folder, which only the
// map strategy makes.
void requireRoomsKnowable(const DemoOptions& options) {
    if (options.stateFolder.empty()) {
        throw UsageError("option '--rooms' needs '--state DIR', where the robot's rooms are kept");
    }
    if (options.strategy != StrategyChoice::Strategy::map) {
        throw UsageError("option '--rooms' is for '--strategy map', the robot that knows rooms");
    }
}

const FlagTable& flags() {
    static const FlagTable table(
        {
            FlagTable::alone("--seconds", "N",
                             "how long to clean, 1 to 3600 (default 20); with\n"
                             "--simulated-time up to 86400"),
            FlagTable::alone("--map", "FILE",
                             "the room for the built-in simulator (default: a living room)"),
            FlagTable::ownedBy(BatteryFlag::flag, "N", BatteryFlag::usageLines, ""),
            FlagTable::alone("--sim", "HOST:PORT",
                             "use a running rvc-sim instead of the built-in one; HOST is\n"
                             "a name (localhost) or an IPv4 address"),
            FlagTable::alone("--svg", "FILE",
                             "also draw the room as SVG in FILE, again whenever it changed\n"
                             "(at most once a second), each time replaced whole"),
            FlagTable::alone("--state", "DIR",
                             "keep the robot's own map and rooms in DIR/rvc-demo between\n"
                             "runs: with map, a run starts from the map kept"),
            FlagTable::alone("--rooms", "ID,...",
                             "with map and --state: clean only these rooms of the map\n"
                             "kept, in this order (ids as its room lines give them)"),
            FlagTable::ownedBy(StrategyChoice::flag, "NAME", StrategyChoice::usageLines, ""),
            FlagTable::alone("--simulated-time", "",
                             "the N seconds pass on the robot's simulated clock, as fast\n"
                             "as its exchanges go (an hour in seconds); the room, and\n"
                             "with map the robot's own map beside it, shown at the end"),
        },
        18);
    return table;
}

} // namespace

DemoOptions DemoOptions::parse(const std::vector<std::string>& arguments) {
    DemoOptions options;
    options.help = StandardFlags::requested(arguments) == StandardFlags::Request::help;
    if (options.help) {
        return options;
    }
    const CommandLine line = flags().read(arguments);
    options.simulatedTime = line.has("--simulated-time");
    options.seconds = line.integer(
        "--seconds", 1, options.simulatedTime ? maxSimulatedSeconds : maxSeconds, options.seconds);
    options.mapFile = line.path("--map").value_or("");
    options.svgFile = line.path("--svg").value_or("");
    options.stateFolder = line.path("--state").value_or("");
    options.battery = BatteryFlag::parse(line);
    options.strategy = StrategyChoice::parse(line);
    if (const auto rooms = line.value("--rooms")) {
        options.rooms = parseRooms(*rooms);
        requireRoomsKnowable(options);
    }
    if (!options.mapFile.empty() && sameFile(options.mapFile, options.svgFile)) {
        throw UsageError("option '--svg' names the map file '" + options.mapFile +
                         "'; the picture would overwrite it");
    }
    options.simulator = SimulatorFlag::parse(line, 1);
    return options;
}

const std::string& DemoOptions::usage() {
    static const std::string text =
        "Usage: rvc-demo [--seconds N] [--map FILE | --sim HOST:PORT] [--svg FILE]\n"
        "                [--battery N|none] [--strategy wall|bounce|map] [--simulated-time]\n"
        "                [--state DIR] [--rooms ID,...]\n"
        "Builds the robot from the rvc_core library, powers it on, lets it clean a\n"
        "simulated room for N seconds, stops it, powers it off and shows the room:\n"
        "walls, furniture, the cleaned cells, the robot and the devices' latest\n"
        "report lines. On a terminal the room is redrawn once a second, fitted to the\n"
        "window: a room larger than the window is cropped around the robot.\n"
        "\n" +
        flags().usageLines() +
        "\n"
        "Exit status: 0 done, 1 the simulator does not answer, a device failed, the\n"
        "robot does not come to rest in time or output cannot be written, 2 a bad\n"
        "command line or map, 128 + N after signal N (SIGINT, SIGTERM, SIGHUP: the\n"
        "robot is stopped and powered off first).\n"
        "\n" +
        MapParser::formatHelp();
    return text;
}
