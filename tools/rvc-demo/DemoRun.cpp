#include "DemoRun.h"

#include "CompletionSignal.h"
#include "ConsoleLineBuffer.h"
#include "MapParser.h"
#include "PictureFile.h"
#include "ProgramErrors.h"
#include "ProgramStart.h"
#include "RoomSimulator.h"
#include "RoomSvgRenderer.h"
#include "RoomWatcher.h"
#include "SimulatedRobot.h"
#include "SimulatorClient.h"
#include "SimulatorNetwork.h"
#include "StreamRedirect.h"
#include "UdpSimulatorServer.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// Once the simulator is silent, each of the loop's requests waits out 2 s and
// none of them reaches it: waiting longer would only keep the user waiting.
constexpr auto restBoundWhenSilent = std::chrono::milliseconds(500);

class SimulatorUnreachable final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string statusLine(const std::string& state, int elapsed, int seconds,
                       const std::string& where) {
    return "rvc-demo: " + state + ", " + std::to_string(elapsed) + " s of " +
           std::to_string(seconds) + " (simulator " + where + ")";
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

// The picture as it was last written, rewritten only when the room changed.
class PictureKeeper final {
public:
    explicit PictureKeeper(const std::string& path)
        : file(path.empty() ? nullptr : std::make_unique<PictureFile>(path)) {}

    void keep(const std::optional<RoomPicture>& room) {
        if (!file || !room) {
            return;
        }
        std::string document = RoomSvgRenderer::render(*room);
        if (document != written) {
            file->write(document);
            written = std::move(document);
        }
    }

private:
    std::unique_ptr<PictureFile> file;
    std::string written;
};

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

// Ends the process while the loop still runs, without a further message:
// the display has said what went wrong.
[[noreturn]] void exitQuietlyWhileLoopRuns(int status) {
    std::cout.flush();
    std::cerr.flush();
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the one thread that ends the process
    std::exit(status);
}

} // namespace

struct DemoRun::End {
    enum class Reason {
        timeUp,
        robotStopped,
        simulatorSilent,
        signal,
        outputFailed,
        pictureFailed
    };
    Reason reason = Reason::timeUp;
    int elapsed = 0;     // whole seconds of wall-clock time since cleaning started
    std::string failure; // what failed, for pictureFailed
};

// Everything a run uses, in the order it is set up and the reverse of the
// order it goes.
struct DemoRun::Session {
    Session(const DemoOptions& options, TerminationSignals& signals)
        : simulator(simulatorFor(options, signals)),
          where(simulator.address.host + ":" + std::to_string(simulator.address.port)),
          client(connectTo(simulator.address)) {
        if (client->sendSync("PING") != "OK") {
            requireNoSignal(signals, " while looking for the simulator");
            throw SimulatorUnreachable("no simulator answers at " + where);
        }
        requireNoSignal(signals, " while looking for the simulator");
        picture = std::make_unique<PictureKeeper>(options.svgFile);
        // The watcher has a client of its own: its requests neither wait
        // behind the robot's nor hold them up.
        watcher = std::make_unique<RoomWatcher>(
            std::make_shared<SimulatorNetwork>(connectTo(simulator.address)));
    }

    DemoDisplay::Frame frame(const std::string& state, const End& end, int seconds,
                             std::optional<RoomPicture> room) const {
        return {statusLine(state, end.elapsed, seconds, where), std::move(room),
                console.latestByDevice()};
    }

    SimulatorInUse simulator;
    std::string where;
    std::shared_ptr<SimulatorClient> client;
    std::unique_ptr<PictureKeeper> picture;
    std::unique_ptr<RoomWatcher> watcher;
    ConsoleLineBuffer console;
};

DemoRun::DemoRun(DemoOptions options, TerminationSignals& signals, DemoDisplay& display,
                 std::ostream& screen)
    : options(std::move(options)), signals(signals), display(display), screen(screen) {}

namespace {

// What a failed screen says, with the platform's reason when it gave one.
std::string screenFailure(int reason) {
    return "cannot write to standard output" +
           (reason != 0 ? ": " + std::generic_category().message(reason) : std::string());
}

int secondsBetween(Clock::time_point from, Clock::time_point to) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

std::string notAtRest(const std::string& failure, int signal, const std::string& where) {
    const std::string rest =
        "the cleaning loop did not come to rest within " +
        std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(DemoRun::restBound).count()) +
        " s of the power-off";
    if (signal != 0) {
        return "interrupted by " + signalName(signal) + "; " + rest;
    }
    if (!failure.empty()) {
        return failure + "; " + rest;
    }
    return rest + " (the simulator at " + where + " does not answer its commands in time)";
}

} // namespace

int DemoRun::run() {
    Session session(options, signals);
    End end;
    {
        // The devices write their report lines to std::cout; they land in
        // the console buffer until the loop has let go of them.
        const StreamRedirect redirect(std::cout, &session.console);
        const auto robot = std::make_shared<SimulatedRobot>(session.client);
        end = clean(session, *robot);
        comeToRest(session, robot, end);
    }
    return report(session, end);
}

// Cleans until the time is up, the robot stops by itself, the simulator
// stops answering, a termination signal comes or the screen or the picture
// cannot be written. Time is the wall clock's: the room is read on the
// watcher's thread, so a slow simulator delays no deadline.
DemoRun::End DemoRun::clean(Session& session, SimulatedRobot& robot) {
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::seconds(options.seconds);
    robot.start();
    auto nextFrame = begin;
    for (;;) {
        const auto now = Clock::now();
        End reached{End::Reason::timeUp, secondsBetween(begin, now), {}};
        if (signals.received() != 0) {
            reached.reason = End::Reason::signal;
            return reached;
        }
        if (session.watcher->stoppedAnswering()) {
            display.note("rvc-demo: the simulator at " + session.where +
                         " stopped answering; stopping the robot");
            reached.reason = End::Reason::simulatorSilent;
            return reached;
        }
        if (now >= end) {
            return {End::Reason::timeUp, options.seconds, {}};
        }
        if (!robot.isCleaning()) {
            reached.reason = End::Reason::robotStopped;
            return reached;
        }
        if (now >= nextFrame) {
            if (!showFrame(session, reached)) {
                return reached;
            }
            while (nextFrame <= now) {
                nextFrame += std::chrono::seconds(1);
            }
        }
        waitForEvent(signals, *session.watcher, std::min(nextFrame, end));
    }
}

// Once a second: the room redrawn in place, the picture rewritten if the
// room changed. False, with the reason in `reached`, when either fails.
bool DemoRun::showFrame(Session& session, End& reached) {
    const std::optional<RoomPicture> room = session.watcher->latest();
    errno = 0;
    if (display.isInPlace() && room) {
        display.show(session.frame("cleaning", reached, options.seconds, room));
    }
    if (!screen) {
        reached.reason = End::Reason::outputFailed;
        reached.failure = screenFailure(errno);
        return false;
    }
    try {
        session.picture->keep(room);
    } catch (const std::runtime_error& error) {
        reached.reason = End::Reason::pictureFailed;
        reached.failure = error.what();
        return false;
    }
    return true;
}

// Powers the robot off and waits, bounded, for its loop to come to rest.
// A loop that does not ends the process here, with the last frame shown.
void DemoRun::comeToRest(Session& session, const std::shared_ptr<SimulatedRobot>& robot,
                         const End& end) {
    if (display.isInPlace() && end.reason != End::Reason::outputFailed) {
        display.show(session.frame("stopping", end, options.seconds, session.watcher->latest()));
    }
    const bool silent = end.reason == End::Reason::simulatorSilent;
    if (finishWithin(robot, silent ? restBoundWhenSilent : restBound)) {
        return;
    }
    const std::string failed = showLastFrame(
        session.frame(finalState(end), end, options.seconds, session.watcher->latest()));
    session.watcher->stop(); // a thread of the demo's own ends before the demo
    if (!failed.empty()) {
        exitWhileLoopRuns("rvc-demo", 1, failed);
    }
    const int signal = signals.received();
    if (silent && signal == 0) {
        exitQuietlyWhileLoopRuns(1); // the display has said that the simulator went
    }
    exitWhileLoopRuns("rvc-demo", signal != 0 ? TerminationSignals::exitStatus(signal) : 1,
                      notAtRest(end.failure, signal, session.where));
}

// The last frame, and how the run ended.
int DemoRun::report(Session& session, const End& end) {
    if (end.reason == End::Reason::outputFailed) {
        throw std::runtime_error(end.failure);
    }
    // After a signal or a failure the room as last read will do; otherwise
    // it is read once more, with the robot at rest.
    const bool quick = signals.received() != 0 || end.reason == End::Reason::simulatorSilent ||
                       end.reason == End::Reason::pictureFailed;
    const std::optional<RoomPicture> room =
        quick ? session.watcher->latest() : session.watcher->finalRead();
    const std::string failed =
        showLastFrame(session.frame(finalState(end), end, options.seconds, room));
    if (!failed.empty()) {
        throw std::runtime_error(failed);
    }
    requireNoSignal(signals, "; the robot is stopped and powered off");
    if (end.reason == End::Reason::pictureFailed) {
        throw std::runtime_error(end.failure);
    }
    if (end.reason == End::Reason::simulatorSilent) {
        return 1; // the display has said so
    }
    if (!room) {
        throw SimulatorUnreachable("the simulator at " + session.where + " stopped answering");
    }
    session.picture->keep(room);
    requireNoSignal(signals, "; the robot is stopped and powered off");
    return 0;
}

std::string DemoRun::finalState(const End& end) {
    if (signals.received() != 0) {
        return "interrupted";
    }
    return end.reason == End::Reason::simulatorSilent ? "stopped" : "done";
}

std::string DemoRun::showLastFrame(const DemoDisplay::Frame& last) {
    errno = 0;
    display.finish(last);
    const int reason = errno;
    return screen.flush() ? std::string() : screenFailure(reason);
}
