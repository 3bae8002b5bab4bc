#include "MqttOptions.h"

#include "CommandLine.h"
#include "MapParser.h"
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

bool isTopicPrefix(const std::string& text) {
    return !text.empty() && text.front() != '/' && text.back() != '/' &&
           text.find_first_of("+#") == std::string::npos;
}

std::string readPassword(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string password;
    if (!file || !std::getline(file, password)) {
        throw UsageError("cannot read the password file '" + path + "'");
    }
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return password;
}

void checkTls(const MqttOptions& options) {
    if ((!options.certfile.empty() || !options.keyfile.empty()) && options.cafile.empty()) {
        throw UsageError("options '--certfile' and '--keyfile' need '--cafile'");
    }
    if (options.certfile.empty() != options.keyfile.empty()) {
        throw UsageError("options '--certfile' and '--keyfile' go together");
    }
}

} // namespace

MqttOptions MqttOptions::parse(const std::vector<std::string>& arguments,
                               const char* environmentPassword) {
    const CommandLine line({{"--broker", true},
                            {"--robots", true},
                            {"--id", true},
                            {"--map", true},
                            {"--discovery-prefix", true},
                            {"--username", true},
                            {"--password-file", true},
                            {"--cafile", true},
                            {"--certfile", true},
                            {"--keyfile", true},
                            {"--help", false}},
                           arguments);
    MqttOptions options;
    options.help = line.has("--help");
    if (const auto broker = line.value("--broker")) {
        parseBroker(*broker, options);
    }
    options.robots = line.integer("--robots", 1, maxRobots, options.robots);
    options.id = line.value("--id").value_or(options.id);
    if (!isIdText(options.id) || options.id.size() > maxIdLength) {
        throw UsageError("option '--id' wants up to 48 letters, digits, '_' or '-', not '" +
                         options.id + "'");
    }
    options.mapFile = line.path("--map").value_or("");
    options.discoveryPrefix = line.value("--discovery-prefix").value_or(options.discoveryPrefix);
    if (!isTopicPrefix(options.discoveryPrefix)) {
        throw UsageError("option '--discovery-prefix' wants a topic without wildcards or an "
                         "outer '/', not '" +
                         options.discoveryPrefix + "'");
    }
    options.username = line.value("--username").value_or("");
    if (const auto file = line.path("--password-file")) {
        options.password = readPassword(*file);
    } else if (environmentPassword != nullptr) {
        options.password = std::string(environmentPassword);
    }
    if (options.password && options.username.empty()) {
        throw UsageError(std::string("a password (--password-file or ") + passwordVariable +
                         ") needs '--username'");
    }
    options.cafile = line.path("--cafile").value_or("");
    options.certfile = line.path("--certfile").value_or("");
    options.keyfile = line.path("--keyfile").value_or("");
    checkTls(options);
    return options;
}

std::vector<std::string> MqttOptions::robotIds() const {
    if (robots == 1) {
        return {id};
    }
    std::vector<std::string> ids;
    for (int i = 1; i <= robots; ++i) {
        ids.push_back(id + "-" + std::to_string(i));
    }
    return ids;
}

const std::string& MqttOptions::usage() {
    static const std::string text =
        "Usage: rvc-mqtt [--broker HOST:PORT] [--robots N] [--id NAME] [--map FILE]\n"
        "                [--discovery-prefix PREFIX] [--username NAME [--password-file FILE]]\n"
        "                [--cafile FILE [--certfile FILE --keyfile FILE]]\n"
        "Runs robots built from the rvc_core library, each cleaning a simulated room of\n"
        "its own inside this program, and puts them on an MQTT broker the way Home\n"
        "Assistant's MQTT discovery expects: a vacuum (start, stop, return to base),\n"
        "a power switch, sensors of the cleaned share and the suction power, a dust\n"
        "sensor and the room's map as an image. Runs until SIGINT or SIGTERM, then\n"
        "powers the robots off and leaves the broker with availability 'offline'.\n"
        "\n"
        "  --broker HOST:PORT        the broker (default 127.0.0.1:1883)\n"
        "  --robots N                how many robots, 1 to 2000 (default 1)\n"
        "  --id NAME                 the robot's id (default rvc); with N robots\n"
        "                            NAME-1 to NAME-N\n"
        "  --map FILE                the room of every robot (default: a living room)\n"
        "  --discovery-prefix PREFIX Home Assistant's discovery prefix (default\n"
        "                            homeassistant)\n"
        "  --username NAME           log in as NAME; the password is the first line of\n"
        "                            --password-file FILE, or else $RVC_MQTT_PASSWORD\n"
        "  --cafile FILE             TLS, trusting the CA certificates in FILE\n"
        "  --certfile, --keyfile     a client certificate and its key for TLS\n"
        "  --help                    show this text\n"
        "\n"
        "Topics: rvc/ID/state (JSON: state, power, cleaned, suction, dust),\n"
        "rvc/ID/command (start, stop, pause, return_to_base), rvc/ID/power/set\n"
        "(ON, OFF), rvc/ID/map (SVG), rvc/NAME/availability (online, offline).\n"
        "\n"
        "Exit status: 1 the broker refuses the credentials or TLS fails, 2 a bad\n"
        "command line or map, 128+N after signal N.\n"
        "\n" +
        MapParser::formatHelp();
    return text;
}
