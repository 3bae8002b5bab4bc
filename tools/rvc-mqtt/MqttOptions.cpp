#include "MqttOptions.h"

#include "BatteryFlag.h"
#include "CommandLine.h"
#include "FlagTable.h"
#include "FleetIds.h"
#include "MapParser.h"
#include "PrintableText.h"
#include "SimulatorFlag.h"
#include "StandardFlags.h"
#include "StateFolderFlag.h"
#include "UsageError.h"

#include <algorithm>
#include <fstream>
#include <utility>

namespace {

constexpr std::size_t maxIdLength = 48;

void parseBroker(const std::string& text, MqttOptions& options) {
    CommandLine::HostPort broker =
        CommandLine::parseHostPort("--broker", text, "HOST:PORT, such as 127.0.0.1:1883");
    options.host = std::move(broker.host);
    options.port = broker.port;
}

// Letters, digits, '_' and '-': what discovery allows in a topic level and
// an object id, and free of MQTT's wildcards.
bool isIdText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

// A fleet names its robots NAME-1 to NAME-N: an --id that ends in '-' and
// digits could be one of another fleet's robots.
bool endsLikeAFleetsRobot(const std::string& id) {
    const std::size_t dash = id.find_last_not_of("0123456789");
    return dash != std::string::npos && dash + 1 < id.size() && id[dash] == '-';
}

// Printable UTF-8 of a sane length, free of MQTT's wildcards, with no
// outer '/' and not the broker's own '$' topics: the libraries refuse topics
// made of anything else one by one, and brokers refuse publishing under '$'.
bool isTopicPrefix(const std::string& text) {
    return !text.empty() && text.size() <= MqttOptions::maxPrefixLength && text.front() != '/' &&
           text.front() != '$' && text.back() != '/' &&
           text.find_first_of("+#") == std::string::npos && PrintableText::isPrintable(text);
}

std::string withoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

std::string readPassword(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string password;
    if (!file || !std::getline(file, password)) {
        throw UsageError("cannot read the password file '" + path + "'");
    }
    return withoutLineEnd(password);
}

DiscoveryConfig::Form discoveryForm(const std::optional<std::string>& text) {
    if (!text || *text == "entity") {
        return DiscoveryConfig::Form::entity;
    }
    if (*text == "device") {
        return DiscoveryConfig::Form::device;
    }
    throw UsageError("option '--discovery' wants 'entity' or 'device', not '" +
                     PrintableText::shown(*text) + "'");
}

void checkTls(const MqttOptions& options) {
    if ((!options.certfile.empty() || !options.keyfile.empty()) && options.cafile.empty()) {
        throw UsageError("options '--certfile' and '--keyfile' need '--cafile'");
    }
    if (options.certfile.empty() != options.keyfile.empty()) {
        throw UsageError("options '--certfile' and '--keyfile' go together");
    }
}

// --show own: only a robot with its own map has one to show.
bool showsOwnMap(const std::optional<std::string>& shown, StrategyChoice::Strategy strategy) {
    if (!shown || *shown == "room") {
        return false;
    }
    if (*shown != "own") {
        throw UsageError("option '--show' wants own or room, not '" + PrintableText::shown(*shown) +
                         "'");
    }
    if (strategy != StrategyChoice::Strategy::map) {
        throw UsageError("option '--show own' wants '--strategy map': only that robot keeps a map");
    }
    return true;
}

const FlagTable& flags() {
    static const FlagTable table(
        {
            FlagTable::alone("--broker", "HOST:PORT", "the broker (default 127.0.0.1:1883)"),
            FlagTable::alone("--robots", "N", "how many robots, 1 to 2000 (default 1)"),
            FlagTable::alone("--id", "NAME",
                             "the robot's id (default rvc); with N robots\n"
                             "NAME-1 to NAME-N (so NAME may not end in -DIGITS)"),
            FlagTable::alone("--map", "FILE", "the room of every robot (default: a living room)"),
            SimulatorFlag::entry(),
            FlagTable::ownedBy(BatteryFlag::flag, "N", BatteryFlag::usageLines, ""),
            StateFolderFlag::entry(),
            FlagTable::alone("--discovery-prefix", "PREFIX",
                             "Home Assistant's discovery prefix (default\nhomeassistant)"),
            FlagTable::alone("--discovery", "entity|device",
                             "a discovery config per entity (default, every\n"
                             "Home Assistant) or one per robot (2024.11 on)"),
            FlagTable::alone("--map-period", "SECONDS",
                             "while a robot cleans, its map at most this often,\n"
                             "1 to 3600 (default 30); the final room at once"),
            FlagTable::alone("--session", "SECONDS",
                             "how long the broker keeps commands for the robots\n"
                             "while the program is away, 1 to 3600 (default 60)"),
            FlagTable::alone("--forget", "",
                             "remove every retained message of the robots (both\n"
                             "discovery forms, state, map, availability) and end"),
            FlagTable::alone("--username", "NAME",
                             "log in as NAME; the password is the first line of\n"
                             "--password-file FILE, or else $RVC_MQTT_PASSWORD"),
            FlagTable::inAnother("--password-file", "FILE"),
            FlagTable::alone("--cafile", "FILE", "TLS, trusting the CA certificates in FILE"),
            FlagTable::besideNext("--certfile", "FILE"),
            FlagTable::alone("--keyfile", "FILE", "a client certificate and its key for TLS"),
            FlagTable::ownedBy(StrategyChoice::flag, "NAME", StrategyChoice::usageLines, ""),
            FlagTable::alone("--show", "own|room",
                             "the map image: the room (default) or, with\n"
                             "--strategy map, the robot's own map of it"),
        },
        28);
    return table;
}

} // namespace

MqttOptions MqttOptions::parse(const std::vector<std::string>& arguments,
                               const char* environmentPassword) {
    const CommandLine line = flags().read(arguments);
    MqttOptions options;
    options.forget = line.has("--forget");
    if (const auto broker = line.value("--broker")) {
        parseBroker(*broker, options);
    }
    options.robots = line.integer("--robots", 1, maxRobots, options.robots);
    options.id = line.value("--id").value_or(options.id);
    if (!isIdText(options.id) || options.id.size() > maxIdLength) {
        throw UsageError("option '--id' wants up to 48 letters, digits, '_' or '-', not '" +
                         PrintableText::shown(options.id) + "'");
    }
    if (endsLikeAFleetsRobot(options.id)) {
        throw UsageError("option '--id' may not end in '-' and digits, the names of a fleet's "
                         "robots: not '" +
                         options.id + "'");
    }
    options.mapFile = line.path("--map").value_or("");
    options.simulator = SimulatorFlag::parse(line, options.robots);
    options.battery = BatteryFlag::parse(line);
    options.stateFolder = line.path("--state").value_or("");
    options.discoveryPrefix = line.value("--discovery-prefix").value_or(options.discoveryPrefix);
    if (!isTopicPrefix(options.discoveryPrefix)) {
        throw UsageError("option '--discovery-prefix' wants up to " +
                         std::to_string(maxPrefixLength) +
                         " bytes of text without wildcards, an outer '/' or a leading '$', not '" +
                         PrintableText::shown(options.discoveryPrefix) + "'");
    }
    options.discovery = discoveryForm(line.value("--discovery"));
    options.mapPeriodSeconds =
        line.integer("--map-period", 1, maxMapPeriod, options.mapPeriodSeconds);
    options.sessionSeconds = line.integer("--session", 1, maxSession, options.sessionSeconds);
    options.username = line.value("--username").value_or("");
    if (const auto file = line.path("--password-file")) {
        options.password = readPassword(*file);
    } else if (environmentPassword != nullptr) {
        options.password = withoutLineEnd(environmentPassword);
    }
    if (options.password && options.username.empty()) {
        throw UsageError(std::string("a password (--password-file or ") + passwordVariable +
                         ") needs '--username'");
    }
    options.cafile = line.path("--cafile").value_or("");
    options.certfile = line.path("--certfile").value_or("");
    options.keyfile = line.path("--keyfile").value_or("");
    checkTls(options);
    options.strategy = StrategyChoice::parse(line);
    options.showOwnMap = showsOwnMap(line.value("--show"), options.strategy);
    return options;
}

std::vector<std::string> MqttOptions::robotIds() const {
    return fleetIds(id, robots);
}

const std::string& MqttOptions::usage() {
    static const std::string text =
        "Usage: rvc-mqtt [--broker HOST:PORT] [--robots N] [--id NAME]\n"
        "                [--map FILE | --sim HOST:PORT] [--battery N|none]\n"
        "                [--discovery-prefix PREFIX] [--discovery entity|device]\n"
        "                [--map-period SECONDS] [--session SECONDS] [--forget]\n"
        "                [--strategy wall|bounce|map] [--show own|room] [--state DIR]\n"
        "                [--username NAME [--password-file FILE]]\n"
        "                [--cafile FILE [--certfile FILE --keyfile FILE]]\n"
        "Runs robots built from the rvc_core library, each cleaning a simulated room of\n"
        "its own inside this program (or one robot in a running rvc-sim), and puts them on an MQTT "
        "broker the way Home\n"
        "Assistant's MQTT discovery expects: a vacuum (start, stop, pause, return to\n"
        "base), a power switch, sensors of the cleaned share and the suction power, a\n"
        "dust sensor and the room's map as an image. Runs until SIGINT or SIGTERM,\n"
        "then powers the robots off and leaves the broker with availability 'offline'.\n"
        "\n" +
        flags().usageLines() +
        "\n"
        "Topics: rvc/ID/state (JSON: state, power, cleaned, suction, dust, battery,\n"
        "charging, strategy, a map robot's rooms, segments and job, the last job, and\n"
        "failure in error), rvc/ID/command (start, stop, pause, return_to_base,\n"
        "carry_to_dock), rvc/ID/power/set (ON, OFF), rvc/ID/rooms/clean (a JSON\n"
        "list of room ids), rvc/ID/rooms/rename (JSON: {\"ID\": \"NAME\"}),\n"
        "rvc/ID/map (SVG), rvc/NAME/availability (online, offline).\n"
        "\n"
        "Exit status: 0 after --forget, 1 the broker refuses the credentials, the\n"
        "claim on --id or the availability, TLS fails, another rvc-mqtt takes the\n"
        "--id over (or --forget could not finish), 2 a bad command line or map,\n"
        "128+N after signal N.\n"
        "\n" +
        MapParser::formatHelp();
    return text;
}
