// rvc-sim: the robot's hardware, simulated in a room, answering the simulator
// datagram protocol on UDP until it is interrupted.

#include "BatteryFlag.h"
#include "CommandLine.h"
#include "LoggingCommandHandler.h"
#include "MapParser.h"
#include "ProgramErrors.h"
#include "ProgramMap.h"
#include "ProgramStart.h"
#include "RoomSimulator.h"
#include "RoomTextRenderer.h"
#include "SimulatedBattery.h"
#include "StandardFlags.h"
#include "TerminationSignals.h"
#include "UdpSimulatorServer.h"
#include "UsageError.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <unistd.h>

namespace {

const char* const program = "rvc-sim";

std::string usage() {
    return "Usage: rvc-sim [--port N] [--bind ADDRESS] [--map FILE] [--battery N|none]\n"
           "               [--verbose]\n"
           "       rvc-sim --print-map\n"
           "Simulates the robot's hardware in a room and answers its commands, one text\n"
           "command per UDP datagram, until interrupted (Ctrl-C, SIGTERM or SIGHUP);\n"
           "then prints the room and exits with 128 + the signal's number.\n"
           "\n"
           "  --port N        UDP port, 0 (the default) picks a free one; the first line\n"
           "                  of output names the port in use\n"
           "  --bind ADDRESS  IPv4 address to listen on (default 127.0.0.1)\n"
           "  --map FILE      the room (default: a built-in living room)\n" +
           BatteryFlag::usageLines() +
           "  --verbose       print every command and its reply\n"
           "  --print-map     write the built-in room as a map file to start from, and\n"
           "                  exit (rvc-sim --print-map > my-room.txt)\n" +
           StandardFlags::usageLines() +
           "\n"
           "Commands: PING, FIND_OBSTACLE, MOVE_FORWARD, MOVE_BACKWARD, STOP,\n"
           "ROTATE_RIGHT, ROTATE_LEFT, FIND_DUST, SWEEPER_ON, SWEEPER_OFF, STATUS, ROW <y>,\n"
           "BATTERY, CARRY_TO_DOCK.\n"
           "\n" +
           MapParser::formatHelp();
}

struct Options {
    int port = 0;
    std::string address = "127.0.0.1";
    std::string mapFile;
    // Nothing when --battery is not given: the map's, else the default.
    std::optional<SimulatedBattery> battery;
    bool verbose = false;
    bool printMap = false;
};

Options parseOptions(const std::vector<std::string>& arguments) {
    const CommandLine line({{"--port", true},
                            {"--bind", true},
                            {"--map", true},
                            {BatteryFlag::flag, true},
                            {"--verbose", false},
                            {"--print-map", false}},
                           arguments);
    Options options;
    options.port = line.integer("--port", 0, 65535, 0);
    options.address = line.value("--bind").value_or(options.address);
    in_addr parsed{};
    if (::inet_pton(AF_INET, options.address.c_str(), &parsed) != 1) {
        throw UsageError("option '--bind' wants an IPv4 address such as 127.0.0.1, not '" +
                         options.address + "'");
    }
    options.mapFile = line.path("--map").value_or("");
    options.battery = BatteryFlag::parse(line);
    options.verbose = line.has("--verbose");
    options.printMap = line.has("--print-map");
    return options;
}

// Answers until a termination signal comes, then prints the room; returns
// the exit status for that signal.
int run(const Options& options, TerminationSignals& signals) {
    MapParser::Map map = options.mapFile.empty()
                             ? MapParser::Map{MapParser::defaultRoom(), std::nullopt}
                             : loadMapWithBattery(options.mapFile, signals);
    const SimulatedBattery battery = BatteryFlag::chosen(options.battery, map.battery);
    auto simulator = std::make_shared<RoomSimulator>(std::move(map.room), battery);
    std::shared_ptr<AbstractCommandHandler> handler = simulator;
    if (options.verbose) {
        handler = std::make_shared<LoggingCommandHandler>(simulator, std::cout);
    }
    int signal = 0;
    {
        const UdpSimulatorServer server(handler, options.address, options.port);
        std::cout << "rvc-sim listening on " << server.address() << ':' << server.port() << '\n';
        requireWritten(std::cout, "standard output");
        while (signal == 0) {
            signal = signals.waitFor(std::chrono::hours(1));
        }
    }
    // Ctrl-C leaves a terminal's cursor after the "^C" that it echoes.
    if (signal == SIGINT && ::isatty(STDOUT_FILENO) == 1) {
        std::cout << '\n';
    }
    for (const std::string& line : RoomTextRenderer::render(simulator->picture())) {
        std::cout << line << '\n';
    }
    std::cout << "rvc-sim stopped" << std::endl;
    return TerminationSignals::exitStatus(signal);
}

} // namespace

int main(int argc, char** argv) {
    return runProgram(program, argc, argv, usage, [](const std::vector<std::string>& arguments) {
        const Options options = parseOptions(arguments);
        if (options.printMap) {
            std::cout << MapParser::defaultMap();
            return 0;
        }
        TerminationSignals signals;
        return run(options, signals);
    });
}
