// rvc-demo: a robot built from the rvc_core library cleans a simulated room
// for a while, and the room is shown with what the robot has cleaned.

#include "CompletionSignal.h"
#include "ConsoleLineBuffer.h"
#include "DemoDisplay.h"
#include "DemoOptions.h"
#include "MapParser.h"
#include "ProgramErrors.h"
#include "ProgramStart.h"
#include "RoomSimulator.h"
#include "RoomSvgRenderer.h"
#include "RoomWatcher.h"
#include "SimulatedRobot.h"
#include "SimulatorClient.h"
#include "SimulatorNetwork.h"
#include "StreamRedirect.h"
#include "TerminationSignals.h"
#include "UdpSimulatorServer.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long the loop may take to come to rest after the power-off while the
// simulator answers: the rest of its 1 s sleep, an iteration that backs off
// for 2 s at worst, and the wind-down's two requests.
constexpr auto restTimeout = std::chrono::seconds(3);
// Once the simulator is silent, each of the loop's requests waits out 2 s and
// none of them reaches it: waiting longer would only keep the user waiting.
constexpr auto restTimeoutWhenSilent = std::chrono::milliseconds(500);

class SimulatorUnreachable final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RunEnd {
    enum class Reason { timeUp, robotStopped, simulatorSilent, signal, outputFailed };
    Reason reason = Reason::timeUp;
    int elapsed = 0; // whole seconds of wall-clock time since cleaning started
};

std::string statusLine(const std::string& state, int elapsed, int seconds,
                       const std::string& where) {
    return "rvc-demo: " + state + ", " + std::to_string(elapsed) + " s of " +
           std::to_string(seconds) + " (simulator " + where + ")";
}

DemoDisplay::Size windowSize() {
    winsize window{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 &&
        window.ws_row > 0) {
        return {window.ws_col, window.ws_row};
    }
    return {};
}

// A client of the simulator; a socket the platform refuses is reported with
// the platform's reason.
std::shared_ptr<SimulatorClient> connectTo(const DemoOptions::Address& address) {
    errno = 0;
    try {
        return std::make_shared<SimulatorClient>(address.host, address.port);
    } catch (const std::runtime_error& error) {
        const int reason = errno;
        if (reason == 0) {
            throw;
        }
        throw std::runtime_error(std::string(error.what()) + ": " +
                                 std::generic_category().message(reason));
    }
}

// Waits until `until`, for a termination signal or for news of the room.
void waitForEvent(TerminationSignals& signals, RoomWatcher& watcher, Clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() > 0) {
        std::array<pollfd, 2> watched{
            {{signals.descriptor(), POLLIN, 0}, {watcher.descriptor(), POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0 &&
            errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll() failed");
        }
    }
    watcher.clearNews();
}

// Cleans until the time is up, the robot stops by itself, the simulator
// stops answering, a termination signal comes or the display cannot be
// written. Time is the wall clock's: the room is read on the watcher's
// thread, so a slow simulator delays no deadline. In place, the room is
// redrawn once a second.
RunEnd clean(SimulatedRobot& robot, RoomWatcher& watcher, const ConsoleLineBuffer& console,
             DemoDisplay& display, std::ostream& screen, TerminationSignals& signals,
             const DemoOptions& options, const std::string& where) {
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::seconds(options.seconds);
    robot.start();
    auto nextFrame = begin;
    for (;;) {
        const auto now = Clock::now();
        const auto elapsed =
            static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now - begin).count());
        if (signals.received() != 0) {
            return {RunEnd::Reason::signal, elapsed};
        }
        if (watcher.stoppedAnswering()) {
            display.note("rvc-demo: the simulator at " + where +
                         " stopped answering; stopping the robot");
            return {RunEnd::Reason::simulatorSilent, elapsed};
        }
        if (now >= end) {
            return {RunEnd::Reason::timeUp, options.seconds};
        }
        if (!robot.isCleaning()) {
            return {RunEnd::Reason::robotStopped, elapsed};
        }
        if (now >= nextFrame) {
            const std::optional<RoomPicture> room = watcher.latest();
            if (display.isInPlace() && room) {
                display.show({statusLine("cleaning", elapsed, options.seconds, where), room,
                              console.latestByDevice()});
            }
            if (!screen) {
                return {RunEnd::Reason::outputFailed, elapsed};
            }
            while (nextFrame <= now) {
                nextFrame += std::chrono::seconds(1);
            }
        }
        waitForEvent(signals, watcher, std::min(nextFrame, end));
    }
}

// Stops cleaning, powers off and waits up to `timeout` for the loop to come
// to rest: true when it did. The power-off waits for the simulator too, 2 s a
// request when it is gone, so finish() runs on a thread of its own; when the
// time is up that thread is left to the end of the process, which follows at
// once (see exitWhileLoopRuns).
bool finishWithin(const std::shared_ptr<SimulatedRobot>& robot, std::chrono::milliseconds timeout) {
    struct Finishing {
        CompletionSignal done;
        std::atomic<bool> rested{false};
    };
    const auto finishing = std::make_shared<Finishing>();
    std::thread finisher([robot, finishing, timeout]() noexcept {
        try {
            finishing->rested = robot->finish(timeout);
        } catch (...) {
            // A device failed while stopping: the robot is not known to rest.
        }
        finishing->done.raise();
    });
    if (finishing->done.waitFor(timeout)) {
        finisher.join();
        return finishing->rested;
    }
    finisher.detach();
    return false;
}

std::string notAtRest(const RunEnd& end, TerminationSignals& signals, const std::string& where) {
    const std::string rest =
        "the cleaning loop did not come to rest within " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(restTimeout).count()) +
        " s of the power-off";
    if (signals.received() != 0) {
        return "interrupted by " + signalName(signals.received()) + "; " + rest;
    }
    if (end.reason == RunEnd::Reason::simulatorSilent) {
        return "the simulator at " + where + " stopped answering";
    }
    return rest + " (the simulator at " + where + " does not answer its commands)";
}

std::string finalState(const RunEnd& end, TerminationSignals& signals) {
    if (signals.received() != 0) {
        return "interrupted";
    }
    return end.reason == RunEnd::Reason::simulatorSilent ? "stopped" : "done";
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

void requireNoSignal(TerminationSignals& signals, const char* stage) {
    if (const int signal = signals.received()) {
        throw ProgramInterrupted(signal, "interrupted by " + signalName(signal) + stage);
    }
}

// The simulator to use: the one given, or one inside the demo on the map.
struct SimulatorInUse {
    std::unique_ptr<UdpSimulatorServer> server; // empty for a simulator given
    DemoOptions::Address address;
};

SimulatorInUse simulatorFor(const DemoOptions& options, TerminationSignals& signals) {
    if (options.simulator) {
        return {nullptr, *options.simulator};
    }
    Room room =
        options.mapFile.empty() ? MapParser::defaultRoom() : loadMap(options.mapFile, signals);
    auto server = std::make_unique<UdpSimulatorServer>(
        std::make_shared<RoomSimulator>(std::move(room)), "127.0.0.1", 0);
    DemoOptions::Address address{server->address(), server->port()};
    return {std::move(server), std::move(address)};
}

int run(const DemoOptions& options, TerminationSignals& signals) {
    const SimulatorInUse simulator = simulatorFor(options, signals);
    const DemoOptions::Address& address = simulator.address;
    const std::string where = address.host + ":" + std::to_string(address.port);
    auto client = connectTo(address);
    if (client->sendSync("PING") != "OK") {
        requireNoSignal(signals, " while looking for the simulator");
        throw SimulatorUnreachable("no simulator answers at " + where);
    }
    requireNoSignal(signals, " while looking for the simulator");
    std::ofstream svg = openSvg(options.svgFile);
    // The watcher has a client of its own: its requests neither wait behind
    // the robot's nor hold them up.
    RoomWatcher watcher(std::make_shared<SimulatorNetwork>(connectTo(address)));
    std::ostream screen(std::cout.rdbuf());
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    DemoDisplay display =
        terminal ? DemoDisplay(screen, std::cerr, windowSize, ::isatty(STDERR_FILENO) == 1)
                 : DemoDisplay(screen, std::cerr);
    ConsoleLineBuffer console;
    RunEnd end;
    {
        // The devices write their report lines to std::cout; they land in
        // the console buffer until the loop has let go of them.
        const StreamRedirect redirect(std::cout, &console);
        const auto robot = std::make_shared<SimulatedRobot>(client);
        end = clean(*robot, watcher, console, display, screen, signals, options, where);
        if (display.isInPlace() && end.reason != RunEnd::Reason::outputFailed) {
            display.show({statusLine("stopping", end.elapsed, options.seconds, where),
                          watcher.latest(), console.latestByDevice()});
        }
        const bool silent = end.reason == RunEnd::Reason::simulatorSilent;
        if (!finishWithin(robot, silent ? restTimeoutWhenSilent : restTimeout)) {
            display.finish(
                {statusLine(finalState(end, signals), end.elapsed, options.seconds, where),
                 watcher.latest(), console.latestByDevice()});
            watcher.stop(); // a thread of the demo's own ends before the demo
            if (!screen.flush()) {
                exitWhileLoopRuns("rvc-demo", 1, "cannot write to standard output");
            }
            const int signal = signals.received();
            exitWhileLoopRuns("rvc-demo", signal != 0 ? TerminationSignals::exitStatus(signal) : 1,
                              notAtRest(end, signals, where));
        }
    }
    if (end.reason == RunEnd::Reason::outputFailed) {
        requireWritten(screen, "standard output");
    }
    // After a signal or with a silent simulator the room as last read will
    // do; otherwise it is read once more, with the robot at rest.
    const bool quick = signals.received() != 0 || end.reason == RunEnd::Reason::simulatorSilent;
    const std::optional<RoomPicture> room = quick ? watcher.latest() : watcher.finalRead();
    display.finish({statusLine(finalState(end, signals), end.elapsed, options.seconds, where), room,
                    console.latestByDevice()});
    requireWritten(screen, "standard output");
    requireNoSignal(signals, "; the robot is stopped and powered off");
    if (end.reason == RunEnd::Reason::simulatorSilent || !room) {
        throw SimulatorUnreachable("the simulator at " + where + " stopped answering");
    }
    if (!options.svgFile.empty()) {
        writeSvg(svg, options.svgFile, *room);
    }
    requireNoSignal(signals, "; the robot is stopped and powered off");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (!prepareStandardDescriptors()) {
        return 1;
    }
    return exitStatusOf("rvc-demo", [&] {
        const DemoOptions options =
            DemoOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << DemoOptions::usage();
            return 0;
        }
        TerminationSignals signals;
        return run(options, signals);
    });
}
