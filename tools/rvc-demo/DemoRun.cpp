#include "DemoRun.h"

#include "ConsoleLineBuffer.h"
#include "DemoTime.h"
#include "EventDescriptor.h"
#include "JobAccount.h"
#include "PictureFile.h"
#include "ProgramErrors.h"
#include "RetryingPoll.h"
#include "RobotFleet.h"
#include "RobotStatus.h"
#include "RoomFinder.h"
#include "RoomSvgRenderer.h"
#include "StreamRedirect.h"
#include "UsageError.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// A silent simulator lets no loop come to rest: the power-off and the STOP
// are all that is left to send, and waiting for more would only keep the
// user waiting.
constexpr auto restBoundWhenSilent = std::chrono::milliseconds(0);

class SimulatorUnreachable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string statusLine(const std::string& state, int elapsed, int seconds,
                       const std::string& where) {
    return "rvc-demo: " + state + ", " + std::to_string(elapsed) + " s of " +
           std::to_string(seconds) + " (simulator " + where + ")";
}

// The battery's part of the status line: nothing for a battery that never
// runs down or a reading that failed.
std::string batteryText(const RobotStatus& status) {
    if (!status.battery) {
        return "";
    }
    return "; battery " + std::to_string(*status.battery) + " %" +
           (status.charging ? ", charging" : "");
}

// What a failed screen says, with the platform's reason when it gave one.
std::string screenFailure(int reason) {
    return "cannot write to standard output" +
           (reason != 0 ? ": " + std::generic_category().message(reason) : std::string());
}

void requireNoSignal(TerminationSignals& signals, const char* stage) {
    if (const int signal = signals.received()) {
        throw ProgramInterrupted(signal, "interrupted by " + signalName(signal) + stage);
    }
}

// The picture as it was last written, rewritten only when the room changed.
class PictureKeeper {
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

std::string notAtRest(const std::string& failure, int signal, const std::string& simulator) {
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
    return rest + " (" + simulator + " does not answer its commands in time)";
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
        robotFailed,
        signal,
        outputFailed,
        pictureFailed
    };
    Reason reason = Reason::timeUp;
    int elapsed = 0;     // whole seconds of wall-clock time since cleaning started
    std::string failure; // what failed, for outputFailed and pictureFailed

    // The display has said what went wrong.
    bool noted() const {
        return reason == Reason::simulatorSilent || reason == Reason::robotFailed;
    }
};

// Everything a run uses, in the order it is set up and the reverse of the
// order it goes: the robot lets go of the news before the news goes.
struct DemoRun::Session {
    Session(const DemoOptions& options, TerminationSignals& signals) {
        if (options.simulator) {
            external = *options.simulator;
            where = external->host + ":" + std::to_string(external->port);
            simulator = "the simulator at " + where;
        } else {
            where = "in-process";
            simulator = "the demo's simulator";
        }
        if (options.simulatedTime) {
            where += ", simulated time";
        }
        time =
            std::make_unique<DemoTime>(options.simulatedTime, std::chrono::seconds(options.seconds),
                                       [&event = news] { event.notify(); });
        fleet = fleetFor(options, signals);
        robot = &fleet->robot(0);
        requireNoSignal(signals, " while looking for the simulator");
        picture = std::make_unique<PictureKeeper>(options.svgFile);
        chooseRooms(options.rooms);
        robot->setListener([&event = news] { event.notify(); });
    }

    // However the run ends, a loop halted at the end of simulated time must
    // not keep the robot from coming to rest.
    ~Session() {
        if (time) {
            time->release();
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session(Session&&) = delete;
    Session& operator=(Session&&) = delete;

    // The demo's one robot; a signal that came while the simulator was
    // looked for is what ends the run.
    std::unique_ptr<RobotFleet> fleetFor(const DemoOptions& options,
                                         TerminationSignals& signals) const {
        RobotFleet::Plan plan;
        plan.ids = {"rvc-demo"};
        plan.mapFile = options.mapFile;
        plan.battery = options.battery;
        plan.drive = RobotDrive{options.strategy, time->robotClock()};
        plan.stateRoot = options.stateFolder;
        if (external) {
            plan.simulator = RobotService::ExternalSimulator{
                external->host, static_cast<std::uint16_t>(external->port)};
        }
        try {
            return std::make_unique<RobotFleet>(plan, signals);
        } catch (const ProgramInterrupted&) {
            throw;
        } catch (const InputError&) {
            throw;
        } catch (const std::runtime_error&) {
            requireNoSignal(signals, " while looking for the simulator");
            throw;
        }
    }

    // The job of the rooms asked for, among those of the map kept; ids it
    // cannot take are refused as a bad command line is, before anything runs.
    void chooseRooms(const std::vector<int>& ids) {
        if (ids.empty()) {
            return;
        }
        const KeptMap* const kept = fleet->keptMap(0);
        const KnownRooms rooms = kept != nullptr ? kept->rooms() : KnownRooms{};
        const std::string refusal = JobAccount::refusal(rooms, ids);
        if (!refusal.empty()) {
            throw UsageError("option '--rooms': " + refusal);
        }
        job = JobAccount::jobOf(rooms, ids);
        roomIds = ids;
    }

    // The rooms of the robot's own map now, with the ids of those kept.
    KnownRooms rooms() const {
        const KeptMap* const kept = fleet->keptMap(0);
        const KnownRooms before = kept != nullptr ? kept->rooms() : KnownRooms{};
        const std::optional<OwnMap> own = robot->ownMap();
        return own ? RoomFinder::update(*own, before) : before;
    }

    // Waits until `until`, for a termination signal or for news of the robot.
    void waitForEvent(TerminationSignals& signals, Clock::time_point until) const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() > 0) {
            std::array<pollfd, 2> watched{
                {{signals.descriptor(), POLLIN, 0}, {news.descriptor(), POLLIN, 0}}};
            if (retryingPoll(watched.data(), watched.size(), left) < 0) {
                throw std::system_error(errno, std::generic_category(), "poll() failed");
            }
        }
        news.clear();
    }

    // `asLastRead`: the room is the one last read, not the room at the end.
    DemoDisplay::Frame frame(const std::string& state, const End& end, int seconds,
                             std::optional<RoomPicture> room, bool asLastRead = false) const {
        return {statusLine(state, end.elapsed, seconds, where) + batteryText(robot->status()) +
                    (asLastRead && room ? "; the room as last read" : ""),
                std::move(room), console.latestByDevice(), robot->ownMapPicture()};
    }

    std::optional<DemoOptions::Address> external; // empty: the demo's own simulator
    std::string where;                            // in the status line
    std::string simulator;                        // in messages
    EventDescriptor news;                         // readable after the robot's news
    ConsoleLineBuffer console;
    std::unique_ptr<DemoTime> time; // the wall clock's or the robot's simulated time
    std::unique_ptr<RobotFleet> fleet;
    RobotService* robot = nullptr; // the fleet's one
    std::unique_ptr<PictureKeeper> picture;
    CleaningJob job;          // the rooms asked for; none: the whole floor
    std::vector<int> roomIds; // their ids, for the robot's job
    // When the end is to be over: the final read of the room begins no
    // request later.
    Clock::time_point endBy = Clock::time_point::max();
};

DemoRun::DemoRun(DemoOptions options, TerminationSignals& signals, DemoDisplay& display,
                 std::ostream& screen)
    : options(std::move(options)), signals(signals), display(display), screen(screen) {}

int DemoRun::run() {
    Session session(options, signals);
    End end;
    {
        // The devices write their report lines to std::cout; they land in
        // the console buffer until the loop has let go of them.
        const StreamRedirect redirect(std::cout, &session.console);
        end = clean(session);
        comeToRest(session, end);
    }
    return report(session, end);
}

// Cleans until the time is up, the robot stops by itself or fails, the
// simulator stops answering, a termination signal comes or the screen or the
// picture cannot be written. Time is the wall clock's (the robot's exchanges
// take place away from this thread, so a slow simulator delays no deadline),
// or the robot's simulated time, whose end halts its loop.
DemoRun::End DemoRun::clean(Session& session) {
    session.time->begin();
    // The ids were checked against the same kept rooms: a refusal here is the
    // robot's own, a run-time failure.
    const std::string refusal = session.robot->cleanRooms(session.roomIds);
    if (!refusal.empty()) {
        throw std::runtime_error(refusal);
    }
    auto nextFrame = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        End reached{End::Reason::timeUp, session.time->elapsedSeconds(), {}};
        const RobotStatus status = session.robot->status();
        if (signals.received() != 0) {
            reached.reason = End::Reason::signal;
            return reached;
        }
        if (status.activity == RobotStatus::Activity::error) {
            noteTrouble(session, status, reached);
            return reached;
        }
        if (session.time->isUp()) {
            return {End::Reason::timeUp, options.seconds, {}};
        }
        if (!RobotStatus::drives(status.activity)) {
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
        session.waitForEvent(signals, std::min(nextFrame, session.time->wallDeadline()));
    }
}

// A silent simulator or a robot that failed: said once, below the frame. A
// simulator whose replies are no answers is as good as silent; the message
// says which it was.
void DemoRun::noteTrouble(Session& session, const RobotStatus& status, End& reached) {
    using Failure = RobotStatus::Failure;
    if (status.failureKind == Failure::simulatorSilent ||
        status.failureKind == Failure::simulatorNonsense) {
        const char* const what =
            status.failureKind == Failure::simulatorSilent
                ? " stopped answering"
                : " answers nonsense (its replies are no answers to the robot's requests)";
        display.note("rvc-demo: " + session.simulator + what + "; stopping the robot");
        reached.reason = End::Reason::simulatorSilent;
        return;
    }
    display.note("rvc-demo: the robot failed: " + status.failure);
    reached.reason = End::Reason::robotFailed;
}

// Once a second: the room redrawn in place, the picture rewritten if the
// room changed. False, with the reason in `reached`, when either fails.
bool DemoRun::showFrame(Session& session, End& reached) {
    const std::optional<RoomPicture> room = session.robot->picture();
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

// Stops the robot, powers it off and waits, bounded, for its loop to come to
// rest; the drive's last command is STOP either way. A loop that does not
// come to rest ends the process here, with the last frame shown: it still
// uses what the run holds. So does a silent simulator's run, at rest or not:
// letting go of the robot would wait for the exchanges under way (a room
// read's too) against a simulator known gone.
void DemoRun::comeToRest(Session& session, const End& end) {
    if (display.isInPlace() && end.reason != End::Reason::outputFailed) {
        display.show(session.frame("stopping", end, options.seconds, session.robot->picture()));
    }
    const bool rested = restsInTime(session, end);
    if (rested) {
        session.fleet->keepMaps(); // the loop at rest: the map is the run's last
    }
    if (rested && end.reason != End::Reason::simulatorSilent) {
        return;
    }
    DemoDisplay::Frame last =
        session.frame(finalState(end), end, options.seconds, session.robot->picture(),
                      end.reason == End::Reason::simulatorSilent);
    if (end.reason == End::Reason::simulatorSilent) {
        showStopSent(last);
    }
    const std::string failed = showLastFrame(last);
    if (!failed.empty()) {
        exitWhileLoopRuns("rvc-demo", 1, failed);
    }
    const int signal = signals.received();
    if (end.noted() && signal == 0) {
        exitQuietlyWhileLoopRuns(1);
    }
    exitWhileLoopRuns("rvc-demo", signal != 0 ? TerminationSignals::exitStatus(signal) : 1,
                      rested ? "interrupted by " + signalName(signal) +
                                   "; the robot is stopped and powered off"
                             : notAtRest(end.failure, signal, session.simulator));
}

// Powers the robot off and waits for its loop to come to rest within the
// bound, counted from the power-off and lengthened by the time the simulator
// took to answer the exchanges made meanwhile (the power-off's, the rest of
// an iteration, the wind-down's): a slow simulator that answers is given the
// time it takes, one that does not answer is not. The service sees to the
// drive's STOP either way. A loop that came to rest only after the bound
// (the wait may end after a wind-down under way) says the same as one still
// running: its simulator does not keep up.
bool DemoRun::restsInTime(Session& session, const End& end) {
    if (end.reason == End::Reason::simulatorSilent) {
        session.time->release();
        return session.robot->finish(restBoundWhenSilent);
    }
    const auto powerOff = Clock::now();
    const auto answeredBefore = session.robot->answeredWaits();
    const auto deadline = [&] {
        return powerOff + restBound + (session.robot->answeredWaits() - answeredBefore);
    };
    session.robot->apply(RobotCommand::powerOff);
    // Stopped, a loop halted at the end of simulated time winds down.
    session.time->release();
    for (auto until = deadline();; until = deadline()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (session.robot->finish(std::max(left, std::chrono::milliseconds(0)))) {
            session.endBy = deadline();
            return Clock::now() <= session.endBy;
        }
        if (deadline() <= until) {
            return false; // no answer came during the wait
        }
    }
}

// The last frame, and how the run ended.
int DemoRun::report(Session& session, const End& end) {
    if (end.reason == End::Reason::outputFailed) {
        throw std::runtime_error(end.failure);
    }
    // After a signal or a failure the room as last seen will do; otherwise
    // it is seen once more, with the robot at rest.
    const bool quick =
        signals.received() != 0 || end.noted() || end.reason == End::Reason::pictureFailed;
    std::optional<RoomPicture> room =
        quick ? session.robot->picture() : session.robot->readFinalPicture(session.endBy);
    const bool asLastRead = !room;
    if (asLastRead) {
        room = session.robot->picture(); // the read did not complete in time
    }
    const std::string failed =
        showLastFrame(session.frame(finalState(end), end, options.seconds, room, asLastRead));
    if (!failed.empty()) {
        throw std::runtime_error(failed);
    }
    requireNoSignal(signals, "; the robot is stopped and powered off");
    if (end.reason == End::Reason::pictureFailed) {
        throw std::runtime_error(end.failure);
    }
    if (end.noted()) {
        return 1;
    }
    if (!room) {
        throw SimulatorUnreachable("no room could be read from " + session.simulator);
    }
    session.picture->keep(room);
    tellJob(session);
    requireNoSignal(signals, "; the robot is stopped and powered off");
    return 0;
}

// A map robot's account of its job, under the last frame: each room's share
// and what it left and why.
void DemoRun::tellJob(Session& session) {
    const std::optional<OwnMap> own = session.robot->ownMap();
    if (!own) {
        return;
    }
    errno = 0;
    screen << "rvc-demo: cleaned " << JobAccount::summary(*own, session.rooms(), session.job)
           << "\n";
    if (!screen.flush()) {
        throw std::runtime_error(screenFailure(errno));
    }
}

// Once the robot is finished, the last drive command sent is STOP, whatever
// the drive motor reported after its simulator fell silent: the STOP went on
// a way of its own, and the moves the loop made after it were not sent.
void DemoRun::showStopSent(DemoDisplay::Frame& last) {
    for (auto& [device, line] : last.deviceLines) {
        if (device == "[DriveMotor]") {
            line = "[DriveMotor] stop";
        }
    }
}

std::string DemoRun::finalState(const End& end) {
    if (signals.received() != 0) {
        return "interrupted";
    }
    return end.noted() ? "stopped" : "done";
}

std::string DemoRun::showLastFrame(const DemoDisplay::Frame& last) {
    errno = 0;
    display.finish(last);
    const int reason = errno;
    return screen.flush() ? std::string() : screenFailure(reason);
}
