// rvc-web: a robot built from the rvc_core library, cleaning a simulated room,
// with a web page of its own: the live map, its state and buttons.

#include "DeviceLines.h"
#include "ProgramErrors.h"
#include "ProgramStart.h"
#include "RobotFleet.h"
#include "ServedRobots.h"
#include "StandardFlags.h"
#include "StateFolder.h"
#include "StreamRedirect.h"
#include "TerminationSignals.h"
#include "WebOptions.h"
#include "WebServer.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// How often the program looks whether its server still serves, between signals.
constexpr auto healthPeriod = std::chrono::seconds(1);

RobotFleet::Plan fleetPlan(const WebOptions& options) {
    RobotFleet::Plan plan;
    plan.ids = options.robotIds();
    plan.mapFile = options.mapFile;
    plan.battery = options.battery;
    plan.drive = RobotDrive{options.strategy};
    plan.stateRoot = options.stateFolder;
    if (options.simulator) {
        plan.simulator = RobotService::ExternalSimulator{
            options.simulator->host, static_cast<std::uint16_t>(options.simulator->port)};
    }
    return plan;
}

// Listening on every address: a browser elsewhere reaches the page by the
// host's name.
bool everyAddress(const WebOptions& options) {
    return options.bindAddress == "0.0.0.0" || options.bindAddress == "::";
}

std::string hostName() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name.data();
}

std::string pageAddress(const WebOptions& options, int port) {
    const std::string host = everyAddress(options) ? hostName() : options.listenHost;
    const bool ipv6 = host.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

WebServer::Settings serverSettings(const WebOptions& options) {
    std::vector<std::string> names = options.allowedHosts;
    names.push_back(options.listenHost);
    if (everyAddress(options)) {
        names.push_back(hostName());
    }
    WebServer::Settings settings;
    settings.bindAddress = options.bindAddress;
    settings.port = options.port;
    settings.hostNames = names;
    settings.token = options.token;
    return settings;
}

void tellHowToOpen(const WebOptions& options, int port, std::ostream& out) {
    out << "rvc-web: open " << pageAddress(options, port) << std::endl;
    if (everyAddress(options)) {
        out << "rvc-web: on this machine, http://127.0.0.1:" << port << "/" << std::endl;
    }
    if (!options.token.empty()) {
        out << "rvc-web: the page asks for the token, the first line of " << options.tokenFile
            << std::endl;
    }
    requireWritten(out, "standard output");
}

// Serves until a termination signal; its exit status.
int serve(const WebOptions& options, RobotFleet& fleet, const DeviceLines& lines, std::ostream& out,
          TerminationSignals& signals) {
    const ServedRobots served(fleet, lines);
    WebServer server(serverSettings(options), served.robots());
    tellHowToOpen(options, server.port(), out);
    int signal = 0;
    while ((signal = signals.waitFor(healthPeriod)) == 0) {
        if (!server.serving()) {
            const std::string why = server.whyStopped();
            throw std::runtime_error("the web server stopped serving" +
                                     (why.empty() ? std::string() : ": " + why));
        }
    }
    server.stop();
    return TerminationSignals::exitStatus(signal);
}

int run(const WebOptions& options, TerminationSignals& signals) {
    std::ostream out(std::cout.rdbuf());
    DeviceLines lines;
    int status = 0;
    {
        // Before the robot and after its last thread has let go: the buffer
        // of a stream must not change under a writer.
        const StreamRedirect redirect(std::cout, &lines);
        RobotFleet fleet(fleetPlan(options), signals);
        status = serve(options, fleet, lines, out, signals);
        if (!fleet.finish()) {
            exitWhileLoopRuns("rvc-web", 1, "a cleaning loop did not wind down in time");
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (!prepareStandardDescriptors()) {
        return 1;
    }
    return exitStatusOf("rvc-web", [&] {
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        if (StandardFlags::answer("rvc-web", arguments, WebOptions::usage(), std::cout)) {
            return 0;
        }
        WebOptions options = WebOptions::parse(arguments);
        options.stateFolder = StateFolder::rootOr(options.stateFolder);
        if (options.tokenFileShared) {
            std::cerr << "rvc-web: warning: the token file '" << options.tokenFile
                      << "' can be read by others than its owner (chmod 600 it)" << std::endl;
        }
        // Before any thread, so that every thread inherits the blocked signals.
        TerminationSignals signals;
        return run(options, signals);
    });
}
