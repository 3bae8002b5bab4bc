// rvc-demo: a robot built from the rvc_core library cleans a simulated room
// for a while, and the room is shown with what the robot has cleaned.

#include "ConsoleLineBuffer.h"
#include "DemoDisplay.h"
#include "DemoOptions.h"
#include "MapParser.h"
#include "ProgramErrors.h"
#include "RoomSimulator.h"
#include "RoomSvgRenderer.h"
#include "SimulatedRobot.h"
#include "SimulatorClient.h"
#include "SimulatorNetwork.h"
#include "SimulatorRoomReader.h"
#include "StreamRedirect.h"
#include "UdpSimulatorServer.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Enough for the loop to finish an iteration, its sleep and the wind-down
// also when the simulator has gone and every request waits out its 2 s.
constexpr auto finishTimeout = std::chrono::seconds(20);

class SimulatorUnreachable final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string statusLine(const std::string& state, int elapsed, int seconds,
                       const std::string& where) {
    return "rvc-demo: " + state + ", " + std::to_string(elapsed) + " s of " +
           std::to_string(seconds) + " (simulator " + where + ")";
}

// Cleans until the time is up, the robot stops by itself or the simulator
// stops answering. The room is read once a second, which tells whether the
// simulator is still there, and redrawn when the display is in place.
// Returns the seconds spent.
int clean(SimulatedRobot& robot, SimulatorRoomReader& reader, const ConsoleLineBuffer& console,
          DemoDisplay& display, const DemoOptions& options, const std::string& where) {
    const auto begin = std::chrono::steady_clock::now();
    robot.start();
    int elapsed = 0;
    while (elapsed < options.seconds && robot.isCleaning()) {
        const std::optional<RoomPicture> room = reader.read();
        if (!room) {
            std::cerr << "rvc-demo: the simulator at " << where
                      << " stopped answering; stopping the robot\n";
            break;
        }
        if (display.isInPlace()) {
            display.show(DemoDisplay::frame(statusLine("cleaning", elapsed, options.seconds, where),
                                            room, console.latestByDevice()));
        }
        ++elapsed;
        std::this_thread::sleep_until(begin + std::chrono::seconds(elapsed));
    }
    return elapsed;
}

// Opens the picture's file before the robot starts, so that a path that
// cannot be written fails at once rather than after the cleaning.
std::ofstream openSvg(const std::string& path) {
    std::ofstream file;
    if (!path.empty()) {
        file.open(path, std::ios::binary | std::ios::trunc);
        if (!file) {
            throw std::runtime_error("cannot write the picture to '" + path + "'");
        }
    }
    return file;
}

void writeSvg(std::ofstream& file, const std::string& path, const RoomPicture& room) {
    file << RoomSvgRenderer::render(room);
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write the picture to '" + path + "'");
    }
}

int run(const DemoOptions& options) {
    std::unique_ptr<UdpSimulatorServer> server;
    DemoOptions::Address address;
    if (options.simulator) {
        address = *options.simulator;
    } else {
        Room room = options.mapFile.empty() ? MapParser::defaultRoom()
                                            : MapParser::loadFile(options.mapFile);
        server = std::make_unique<UdpSimulatorServer>(
            std::make_shared<RoomSimulator>(std::move(room)), "127.0.0.1", 0);
        address = {server->address(), server->port()};
    }
    const std::string where = address.host + ":" + std::to_string(address.port);
    auto client = std::make_shared<SimulatorClient>(address.host, address.port);
    if (client->sendSync("PING") != "OK") {
        throw SimulatorUnreachable("no simulator answers at " + where);
    }
    std::ofstream svg = openSvg(options.svgFile);
    SimulatorRoomReader reader(std::make_shared<SimulatorNetwork>(client));
    std::ostream screen(std::cout.rdbuf());
    DemoDisplay display(screen, ::isatty(STDOUT_FILENO) == 1);
    auto console = std::make_unique<ConsoleLineBuffer>();
    int elapsed = 0;
    {
        // The devices write their report lines to std::cout; they land in
        // the console buffer until the loop has ended.
        auto redirect = std::make_unique<StreamRedirect>(std::cout, console.get());
        SimulatedRobot robot(client);
        elapsed = clean(robot, reader, *console, display, options, where);
        if (!robot.finish(finishTimeout)) {
            // The loop thread may still write to std::cout: its buffer stays
            // in place, and alive, for the rest of the process.
            static_cast<void>(redirect.release());
            static_cast<void>(console.release());
            throw std::runtime_error("the cleaning loop did not wind down in time");
        }
    }
    const std::optional<RoomPicture> room = reader.read();
    display.show(DemoDisplay::frame(statusLine("done", elapsed, options.seconds, where), room,
                                    console->latestByDevice()));
    if (!room) {
        throw SimulatorUnreachable("the simulator at " + where + " stopped answering");
    }
    if (!options.svgFile.empty()) {
        writeSvg(svg, options.svgFile, *room);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return exitStatusOf("rvc-demo", [&] {
        const DemoOptions options =
            DemoOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << DemoOptions::usage();
            return 0;
        }
        return run(options);
    });
}
