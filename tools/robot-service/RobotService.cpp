#include "RobotService.h"

#include "AbstractCommandHandler.h"
#include "AnswerClock.h"
#include "AnswerWaits.h"
#include "AnsweredNetwork.h"
#include "Ipv4Address.h"
#include "OwnMapPicture.h"
#include "RetryingNetwork.h"
#include "RoomSimulator.h"
#include "RoomWatcher.h"
#include "SerialQueue.h"
#include "SilenceGate.h"
#include "SimulatedRobot.h"
#include "SimulatorClient.h"
#include "SimulatorNetwork.h"
#include "SimulatorRoomReader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto silenceLimit = std::chrono::milliseconds(3000);
// What the destructor gives the loop to come to rest: the rest of an
// iteration, a back-off, the loop's sleep and its wind-down.
constexpr auto restOnDestruction = std::chrono::seconds(6);
const char* const silentFailure = "the simulator has not answered for 3 s";
const char* const lostFailure = "lost: the robot no longer knew where it was on its own map "
                                "and stopped where it stands";
// The last look at an external simulator's room: a lost answer is asked for
// again, twice at most, so a lossy simulator still shows its final room.
constexpr int finalReadAttempts = 3;

// The host's listener, called from the robot's threads one call at a time;
// replacing it waits for a call under way.
class Notifier final {
public:
    void set(RobotService::Listener next) {
        const std::lock_guard<std::mutex> lock(mutex);
        listener = std::move(next);
    }

    void notify() noexcept {
        try {
            const std::lock_guard<std::mutex> lock(mutex);
            if (listener) {
                listener();
            }
        } catch (...) {
            // A listener that fails hears of the next change all the same.
        }
    }

private:
    std::mutex mutex;
    RobotService::Listener listener;
};

// The room simulated here, telling the listener when a command changed it:
// the robot moved or turned, or its sweeper went on or off.
class ObservedRoom final : public AbstractCommandHandler {
public:
    ObservedRoom(std::shared_ptr<RoomSimulator> room, std::shared_ptr<Notifier> notifier)
        : room(std::move(room)), notifier(std::move(notifier)) {}

    std::string reply(const std::string& datagram) override {
        std::string answer = room->reply(datagram);
        if (changesTheRoom(datagram)) {
            notifier->notify();
        }
        return answer;
    }

private:
    static bool changesTheRoom(std::string_view datagram) {
        constexpr std::array<std::string_view, 3> changes = {"MOVE_", "ROTATE_", "SWEEPER_"};
        return std::any_of(changes.begin(), changes.end(), [datagram](std::string_view prefix) {
            return datagram.substr(0, prefix.size()) == prefix;
        });
    }

    std::shared_ptr<RoomSimulator> room;
    std::shared_ptr<Notifier> notifier;
};

std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        std::string what = error.what();
        if (!what.empty()) {
            return what;
        }
    } catch (...) {
        // Nothing to tell but that it failed.
    }
    return "a device failed";
}

// A client of the simulator. The client names the call that the platform
// refused to set up its sockets, and errno, still that call's, says why.
std::shared_ptr<SimulatorClient> openClient(const std::string& host, int port) {
    errno = 0;
    try {
        return std::make_shared<SimulatorClient>(host, port);
    } catch (const std::system_error&) {
        throw;
    } catch (const std::runtime_error& refused) {
        const int reason = errno;
        if (reason == 0) {
            throw;
        }
        throw std::system_error(reason, std::generic_category(), refused.what());
    }
}

// What the health check reported last; a change is worth telling.
struct Health {
    bool silent = false;
    bool failed = false;

    bool operator!=(const Health& other) const {
        return silent != other.silent || failed != other.failed;
    }
};

} // namespace

class RobotService::Parts {
public:
    Parts(std::shared_ptr<RobotThreads> shared, std::string id, RobotDrive drive)
        : threads(std::move(shared)), name(std::move(id)), drive(std::move(drive)) {
        if (!threads) {
            throw std::invalid_argument("RobotService: threads is null");
        }
    }
    ~Parts() = default;
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;
    Parts(Parts&&) = delete;
    Parts& operator=(Parts&&) = delete;

    void simulate(Room simulated);
    void connect(const ExternalSimulator& simulator);
    void startService();
    void endService();

    void submit(RobotCommand command);
    RobotStatus apply(RobotCommand command);
    RobotStatus status() const;
    std::optional<RoomPicture> picture() const;
    std::optional<RoomPicture> finalPicture() const;
    std::optional<RoomPicture> ownMapPicture() const;
    bool finish(std::chrono::milliseconds timeout);
    std::chrono::milliseconds answeredWaits() const;
    void check(Clock::time_point now);

    // First, so that it goes last: the threads the parts below use.
    const std::shared_ptr<RobotThreads> threads;
    const std::string name;
    const std::shared_ptr<Notifier> notifier = std::make_shared<Notifier>();

private:
    std::shared_ptr<AbstractNetwork> networkTo(const std::string& host, int port) const;
    void makeRobot(std::shared_ptr<AbstractNetwork> simulator, const std::string& unanswered);
    void carryOut(RobotCommand command);
    bool isSilent() const;
    // The failure that puts the robot in error, if any.
    void noteFailure(RobotStatus& status) const;
    void stopASilentRobot();
    bool driveHome();
    bool dockedAtStart() const;
    bool isLost() const;

    const RobotDrive drive;
    // How the robot starts on the room's map, when the room is simulated here.
    Heading startHeading = Heading::north;
    const std::shared_ptr<AnswerClock> answers = std::make_shared<AnswerClock>();
    std::shared_ptr<RoomSimulator> room;          // simulated here, or nothing
    std::unique_ptr<UdpServerHub::Served> server; // the simulated room's port
    std::optional<ExternalSimulator> external;    // the simulator, when not simulated here
    std::shared_ptr<AnswerWaits> waits;           // the robot's way, on the answer clock
    std::unique_ptr<SimulatedRobot> robot;
    std::unique_ptr<RoomWatcher> watcher; // reads an external simulator's room

    std::atomic<bool> on{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> finished{false};
    mutable std::mutex failureMutex;
    std::string commandFailure; // what the last command threw, if it did
    Health reported;            // the health check's own
    // Whether the robot cleaned when the listener was last told of it: a loop
    // that stops by itself, even before the health check saw it clean, is
    // told by the next check.
    std::atomic<bool> toldCleaning{false};

    std::unique_ptr<SerialQueue> commands;
    std::shared_ptr<HealthWatch> health;
    std::uint64_t healthNumber = 0;
};

std::shared_ptr<AbstractNetwork> RobotService::Parts::networkTo(const std::string& host,
                                                                int port) const {
    return std::make_shared<AnsweredNetwork>(
        std::make_shared<SimulatorNetwork>(openClient(host, port)), answers);
}

void RobotService::Parts::simulate(Room simulated) {
    startHeading = simulated.heading();
    room = std::make_shared<RoomSimulator>(std::move(simulated));
    server = threads->roomServer()->serve(std::make_shared<ObservedRoom>(room, notifier),
                                          "127.0.0.1", 0);
    waits = std::make_shared<AnswerWaits>(networkTo(server->address(), server->port()));
    makeRobot(waits, "the simulator of robot " + name + " does not answer");
}

void RobotService::Parts::connect(const ExternalSimulator& simulator) {
    if (!isIpv4Address(simulator.host) || simulator.port == 0) {
        throw std::invalid_argument("RobotService: a simulator is a numeric IPv4 address and a "
                                    "port from 1 to 65535");
    }
    const std::string where = simulator.host + ":" + std::to_string(simulator.port);
    external = simulator;
    waits = std::make_shared<AnswerWaits>(networkTo(simulator.host, simulator.port));
    // The room reads go on while the gate is shut, and open it again once the
    // simulator answers them.
    makeRobot(std::make_shared<SilenceGate>(waits, answers, silenceLimit),
              "no simulator answers at " + where);
    // A client of its own, so that the robot's requests never wait behind a read.
    watcher = std::make_unique<RoomWatcher>(networkTo(simulator.host, simulator.port),
                                            [notifier = notifier] { notifier->notify(); });
}

void RobotService::Parts::makeRobot(std::shared_ptr<AbstractNetwork> simulator,
                                    const std::string& unanswered) {
    if (simulator->request("PING") != "OK") {
        throw std::runtime_error(unanswered);
    }
    robot = std::make_unique<SimulatedRobot>(
        std::move(simulator), [notifier = notifier] { notifier->notify(); }, drive);
}

void RobotService::Parts::startService() {
    commands = std::make_unique<SerialQueue>(threads->workers());
    health = threads->healthWatch();
    healthNumber = health->watch([this](Clock::time_point now) { check(now); });
}

// In this order: no health check runs any more, the robot comes to rest, its
// queue drains, and no thread of the robot calls the host's listener again.
void RobotService::Parts::endService() {
    health->unwatch(healthNumber);
    try {
        finish(std::chrono::duration_cast<std::chrono::milliseconds>(restOnDestruction));
    } catch (...) {
        // No thread for the last task: the robot's own destructor finishes it.
    }
    commands.reset();
    notifier->set({});
    watcher.reset();
}

void RobotService::Parts::submit(RobotCommand command) {
    commands->post([this, command] { carryOut(command); });
}

RobotStatus RobotService::Parts::apply(RobotCommand command) {
    auto carriedOut = std::make_shared<std::promise<RobotStatus>>();
    std::future<RobotStatus> done = carriedOut->get_future();
    commands->post([this, command, carriedOut] {
        carryOut(command);
        carriedOut->set_value(status());
    });
    return done.get();
}

void RobotService::Parts::carryOut(RobotCommand command) {
    if (finished) {
        return;
    }
    try {
        switch (command) {
        case RobotCommand::start:
            // A paused robot is told as paused until it cleans again: start
            // powers a stopped robot off and on, which is no moment of idling.
            robot->start();
            paused = false;
            break;
        case RobotCommand::stop:
        case RobotCommand::pause:
            robot->stopCleaning();
            paused = command == RobotCommand::pause;
            break;
        case RobotCommand::powerOn:
            if (!robot->isOn()) {
                paused = false;
            }
            robot->powerOn();
            break;
        case RobotCommand::returnToBase:
            if (driveHome()) {
                break;
            }
            paused = false;
            robot->powerOff();
            break;
        case RobotCommand::powerOff:
            paused = false;
            robot->powerOff();
            break;
        }
        const std::lock_guard<std::mutex> lock(failureMutex);
        commandFailure.clear();
    } catch (const std::exception& error) {
        const std::lock_guard<std::mutex> lock(failureMutex);
        commandFailure = std::string(commandWord(command)) + " failed: " + error.what();
    }
    on = robot->isOn();
    toldCleaning = robot->isCleaning();
    notifier->notify();
}

bool RobotService::Parts::isSilent() const {
    return answers->silence(Clock::now()) >= silenceLimit;
}

// A robot with its own map that is on drives back to its start cell, cleaning
// again if it was stopped; it stops there by itself.
bool RobotService::Parts::driveHome() {
    if (!robot->isOn() || !robot->ownMap()) {
        return false;
    }
    paused = false;
    if (!robot->isCleaning()) {
        robot->start();
    }
    return robot->returnToBase();
}

bool RobotService::Parts::isLost() const {
    const std::optional<OwnMap> own = robot->ownMap();
    return own && own->progress == OwnMap::Progress::lost;
}

bool RobotService::Parts::dockedAtStart() const {
    const std::optional<OwnMap> own = robot->ownMap();
    return own && own->progress == OwnMap::Progress::home;
}

RobotStatus RobotService::Parts::status() const {
    RobotStatus status;
    // A command sets `on` after the robot has acted: a robot already
    // cleaning is on, whatever `on` says yet.
    const bool cleaning = robot->isCleaning();
    status.on = on || cleaning;
    status.strategy = StrategyChoice::name(drive.strategy);
    noteFailure(status);
    if (status.failureKind != RobotStatus::Failure::none) {
        status.activity = RobotStatus::Activity::error;
    } else if (cleaning) {
        status.activity = RobotStatus::Activity::cleaning;
    } else if (status.on && !dockedAtStart()) {
        status.activity = paused ? RobotStatus::Activity::paused : RobotStatus::Activity::idle;
    } else {
        status.activity = RobotStatus::Activity::docked;
    }
    if (const std::optional<RoomPicture> seen = picture()) {
        status.cleanedPercent = seen->cleanedPercent();
    }
    status.suction = robot->readings().suction;
    status.dust = robot->readings().dust;
    return status;
}

void RobotService::Parts::noteFailure(RobotStatus& status) const {
    using Failure = RobotStatus::Failure;
    if (isSilent()) {
        status.failureKind = Failure::simulatorSilent;
        status.failure = silentFailure;
    } else if (const std::exception_ptr failure = robot->lastFailure()) {
        status.failureKind = Failure::deviceFailed;
        status.failure = describe(failure);
    } else if (isLost()) {
        status.failureKind = Failure::lost;
        status.failure = lostFailure;
    } else {
        const std::lock_guard<std::mutex> lock(failureMutex);
        status.failureKind = commandFailure.empty() ? Failure::none : Failure::commandFailed;
        status.failure = commandFailure;
    }
}

std::optional<RoomPicture> RobotService::Parts::picture() const {
    if (room) {
        return room->picture();
    }
    return watcher->latest();
}

std::optional<RoomPicture> RobotService::Parts::finalPicture() const {
    if (external) {
        SimulatorRoomReader reader(std::make_shared<RetryingNetwork>(
            networkTo(external->host, external->port), finalReadAttempts));
        if (std::optional<RoomPicture> read = reader.read()) {
            return read;
        }
    }
    return picture();
}

std::optional<RoomPicture> RobotService::Parts::ownMapPicture() const {
    const std::optional<OwnMap> own = robot->ownMap();
    if (!own) {
        return std::nullopt;
    }
    return OwnMapPicture::of(*own, startHeading);
}

bool RobotService::Parts::finish(std::chrono::milliseconds timeout) {
    finished = true;
    const auto deadline = Clock::now() + timeout;
    auto rested = std::make_shared<std::promise<bool>>();
    std::future<bool> done = rested->get_future();
    commands->post([this, rested, deadline] {
        bool atRest = false;
        try {
            if (external && isSilent()) {
                stopASilentRobot();
            }
            const auto left = std::max(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                std::chrono::milliseconds(0));
            atRest = robot->finish(left);
        } catch (...) {
            // A device failed while powering off; the drive got its STOP all the same.
        }
        on = false;
        paused = false;
        toldCleaning = robot->isCleaning();
        rested->set_value(atRest);
        notifier->notify();
    });
    // Bounded: the commands queued meanwhile do nothing, the one under way
    // ends after its exchanges, and the finish after its STOP.
    return done.get();
}

// One STOP on a client of its own, the only message still tried, whose answer
// is awaited 1 s at most as the client goes: the robot's way may be held by
// an exchange under way for 2 s more. A failure
// (no socket for it, a device that failed while powering off) leaves the
// rest to finish().
void RobotService::Parts::stopASilentRobot() {
    try {
        const std::shared_ptr<AbstractNetwork> lastStop = networkTo(external->host, external->port);
        static_cast<void>(robot->abandon(*lastStop));
    } catch (const std::exception&) {
        // finish() follows all the same
    }
}

std::chrono::milliseconds RobotService::Parts::answeredWaits() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(waits->total());
}

// On the health watch's thread, beside every other robot's check: quick, and
// never an exchange of its own. None is needed: a robot simulated here cannot
// lose its simulator, and an external one's room is read twice a second.
void RobotService::Parts::check(Clock::time_point now) {
    const Health seen{answers->silence(now) >= silenceLimit, robot->lastFailure() != nullptr};
    const bool cleaning = robot->isCleaning();
    const bool untold = toldCleaning.exchange(cleaning) != cleaning;
    if (seen != reported || untold) {
        reported = seen;
        notifier->notify();
    }
}

RobotService::RobotService(std::shared_ptr<RobotThreads> threads, std::string id, Room room,
                           RobotDrive drive)
    : parts(std::make_unique<Parts>(std::move(threads), std::move(id), std::move(drive))) {
    parts->simulate(std::move(room));
    parts->startService();
}

// The address is taken by value, as the robot's other constructor takes its room.
// NOLINTBEGIN(performance-unnecessary-value-param)
RobotService::RobotService(std::shared_ptr<RobotThreads> threads, std::string id,
                           ExternalSimulator simulator, RobotDrive drive)
    : parts(std::make_unique<Parts>(std::move(threads), std::move(id), std::move(drive))) {
    parts->connect(simulator);
    parts->startService();
}
// NOLINTEND(performance-unnecessary-value-param)

RobotService::~RobotService() {
    parts->endService();
}

const std::string& RobotService::id() const {
    return parts->name;
}

void RobotService::submit(RobotCommand command) {
    parts->submit(command);
}

RobotStatus RobotService::apply(RobotCommand command) {
    return parts->apply(command);
}

RobotStatus RobotService::status() const {
    return parts->status();
}

std::optional<RoomPicture> RobotService::picture() const {
    return parts->picture();
}

std::optional<RoomPicture> RobotService::finalPicture() const {
    return parts->finalPicture();
}

std::optional<RoomPicture> RobotService::ownMapPicture() const {
    return parts->ownMapPicture();
}

void RobotService::setListener(Listener listener) {
    parts->notifier->set(std::move(listener));
}

bool RobotService::finish(std::chrono::milliseconds timeout) {
    return parts->finish(timeout);
}

std::chrono::milliseconds RobotService::answeredWaits() const {
    return parts->answeredWaits();
}
