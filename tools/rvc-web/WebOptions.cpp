#include "WebOptions.h"

#include "BatteryFlag.h"
#include "FlagTable.h"
#include "FleetIds.h"
#include "ListenAddress.h"
#include "MapParser.h"
#include "SimulatorFlag.h"
#include "StandardFlags.h"
#include "StateFolderFlag.h"
#include "UsageError.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace {

constexpr std::size_t minTokenLength = 16;
constexpr std::size_t maxTokenLength = 256;

// HOST:PORT, the host possibly an IPv6 address in brackets, the port from 0
// (a free one) to 65535.
void parseListen(const std::string& text, WebOptions& options) {
    const std::size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? std::string() : text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty()) {
        throw UsageError("option '--listen' wants HOST:PORT, such as 127.0.0.1:8080, not '" + text +
                         "'");
    }
    options.port = CommandLine::parseInteger("--listen", text.substr(colon + 1), 0, 65535);
    const ListenAddress address = ListenAddress::resolve("--listen", host);
    options.listenHost = host;
    options.bindAddress = address.numeric;
    options.loopback = address.loopback;
}

// Characters that stand as they are in a header and a cookie.
bool isTokenCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~+/=").find(c) != std::string_view::npos;
}

std::string readToken(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string token;
    if (!file || !std::getline(file, token)) {
        throw UsageError("cannot read the token file '" + path + "'");
    }
    if (!token.empty() && token.back() == '\r') {
        token.pop_back();
    }
    if (token.size() < minTokenLength || token.size() > maxTokenLength ||
        !std::all_of(token.begin(), token.end(), isTokenCharacter)) {
        throw UsageError("the token file '" + path +
                         "' wants a first line of 16 to 256 letters, digits or -._~+/=");
    }
    return token;
}

std::vector<std::string> parseHosts(const std::string& text) {
    std::vector<std::string> hosts;
    std::istringstream list(text);
    std::string host;
    while (std::getline(list, host, ',')) {
        if (host.empty() || host.find_first_of(" /:@") != std::string::npos) {
            throw UsageError("option '--allowed-host' wants host names separated by commas, not '" +
                             text + "'");
        }
        std::transform(host.begin(), host.end(), host.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        hosts.push_back(host);
    }
    if (hosts.empty()) {
        throw UsageError("option '--allowed-host' wants at least one host name");
    }
    return hosts;
}

const FlagTable& flags() {
    static const FlagTable table(
        {
            FlagTable::alone("--listen", "HOST:PORT",
                             "where to listen (default 127.0.0.1:8080; port 0\n"
                             "picks a free one); a host beyond loopback needs\n"
                             "--token-file"),
            FlagTable::alone("--map", "FILE",
                             "the room for the built-in simulator (default: a\nliving room)"),
            FlagTable::ownedBy(BatteryFlag::flag, "N", BatteryFlag::usageLines, ""),
            StateFolderFlag::entry(),
            SimulatorFlag::entry(),
            FlagTable::alone("--robots", "N",
                             "N robots, 1 to 16 (default 1), each cleaning a room\n"
                             "of its own: rvc-1 to rvc-N, each one's page at\n"
                             "/robots/ID/ and a list of them at /"),
            FlagTable::alone("--token-file", "FILE",
                             "every request needs the token on the file's first\n"
                             "line (16 to 256 letters, digits or -._~+/=): as\n"
                             "'Authorization: Bearer TOKEN', or the cookie that\n"
                             "the page's login form sets (POST /login with\n"
                             "{\"token\": TOKEN})"),
            FlagTable::alone("--allowed-host", "NAME,...",
                             "host names the page may be reached by, beside the\n"
                             "listening host (the Host header is checked)"),
            FlagTable::ownedBy(StrategyChoice::flag, "NAME", StrategyChoice::usageLines,
                               "(with map, the page shows the robot's own map\n"
                               "beside the room)"),
        },
        28);
    return table;
}

} // namespace

WebOptions WebOptions::parse(const std::vector<std::string>& arguments) {
    const CommandLine line = flags().read(arguments);
    WebOptions options;
    if (const auto listen = line.value("--listen")) {
        parseListen(*listen, options);
    }
    options.mapFile = line.path("--map").value_or("");
    options.stateFolder = line.path("--state").value_or("");
    options.robots = line.integer("--robots", 1, maxRobots, options.robots);
    options.battery = BatteryFlag::parse(line);
    options.strategy = StrategyChoice::parse(line);
    options.simulator = SimulatorFlag::parse(line, options.robots);
    if (const auto file = line.path("--token-file")) {
        options.token = readToken(*file);
        options.tokenFile = *file;
        struct stat status {};
        options.tokenFileShared =
            ::stat(file->c_str(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
    }
    if (const auto hosts = line.value("--allowed-host")) {
        options.allowedHosts = parseHosts(*hosts);
    }
    if (!options.loopback && options.token.empty()) {
        throw UsageError("option '--listen' names '" + options.listenHost +
                         "', beyond loopback: that needs '--token-file'");
    }
    return options;
}

std::vector<std::string> WebOptions::robotIds() const {
    return fleetIds("rvc", robots);
}

const std::string& WebOptions::usage() {
    static const std::string text =
        "Usage: rvc-web [--listen HOST:PORT] [--map FILE | --sim HOST:PORT] [--robots N]\n"
        "               [--token-file FILE] [--allowed-host NAME[,NAME...]]\n"
        "               [--battery N|none] [--strategy wall|bounce|map] [--state DIR]\n"
        "Builds the robot from the rvc_core library with a simulated room and serves\n"
        "its own web page: the live map, what the robot is doing, its devices' latest\n"
        "lines and buttons to start, stop, send it home and switch it. Beside the page,\n"
        "a JSON API (GET /api/state, GET /api/map.svg, POST /api/command) and a stream\n"
        "of Server-Sent Events (GET /events). Runs until SIGINT, SIGTERM or SIGHUP,\n"
        "then closes the streams and powers the robot off.\n"
        "\n" +
        flags().usageLines() +
        "\n"
        "Commands: POST /api/command with Content-Type application/json and a body such\n"
        "as {\"command\":\"start\"}: start, stop, pause, return_to_base, power_on,\n"
        "power_off.\n"
        "\n"
        "Exit status: 1 the address is taken or the simulator does not answer, 2 a bad\n"
        "command line, token file or map, 128 + N after signal N.\n"
        "\n" +
        MapParser::formatHelp();
    return text;
}
