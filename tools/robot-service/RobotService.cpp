// SPDX-License-Identifier: MIT
#include "RobotService.h"

#include "AbstractRobotRoom.h"
#include "AnswerClock.h"
#include "AnswerWaits.h"
#include "ExternalRoom.h"
#include "InProcessRoom.h"
#include "JobAccount.h"
#include "JobLedger.h"
#include "LiveRooms.h"
#include "OwnMapPicture.h"
#include "SerialQueue.h"
#include "SimulatedRobot.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// What the destructor gives the loop to come to rest: the rest of an
// iteration, a back-off, the loop's sleep and its wind-down.
constexpr auto restOnDestruction = std::chrono::seconds(6);
const char* const silentFailure = "the simulator has not answered for 3 s";
const char* const nonsenseFailure =
    "the simulator's replies have made no sense for 3 s (they are no answers to what was asked)";
const char* const lostFailure = "lost: the robot no longer knew where it was on its own map "
                                "and stopped where it stands";
const char* const batteryLowFailure =
    "battery low: the robot stopped where it stands, having no way to its dock";
const char* const batteryEmptyFailure =
    "battery empty: the robot stopped where it stands before it could drive to its dock";
// How long a carry waits for a loop that still drove to come to rest: the
// rest of an iteration and its wind-down.
constexpr auto carryWait = std::chrono::seconds(3);

// The host's listener, called from the robot's threads one call at a time;
// replacing it waits for a call under way.
class Notifier {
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

    // Called after the status or the room may have changed, on any thread.
    std::function<void()> changed() const;
    void serveIn(std::shared_ptr<AbstractRobotRoom> served);
    void startService();
    void endService();

    void submit(RobotCommand command);
    RobotStatus apply(RobotCommand command);
    RobotStatus status() const;
    std::optional<RoomPicture> picture() const;
    std::optional<RoomPicture> finalPicture() const;
    std::optional<RoomPicture> readFinalPicture(Clock::time_point until) const;
    std::optional<RoomPicture> ownMapPicture() const;
    std::optional<OwnMap> ownMap() const { return robot->ownMap(); }
    bool startFrom(const OwnMap& kept) { return robot->startFrom(kept); }
    void keepIn(Kept given);
    void keepJob();
    std::string cleanRooms(const std::vector<int>& ids);
    bool renameRoom(int id, const std::string& name);
    std::vector<JobRecord> history() const { return jobHistory()->jobs(); }
    bool finish(std::chrono::milliseconds timeout);
    std::chrono::milliseconds answeredWaits() const;
    void check(Clock::time_point now);
    void noteCharge();

    // Set on construction and read from any thread. First, so that they go
    // last: the threads the parts below use.
    const std::shared_ptr<RobotThreads> threads;
    const std::string name;
    const std::shared_ptr<Notifier> notifier = std::make_shared<Notifier>();      // thread-safe
    const std::shared_ptr<AnswerClock> answers = std::make_shared<AnswerClock>(); // thread-safe

private:
    // `ids` are the rooms of a start's job (none: the whole floor).
    void carryOut(RobotCommand command, const std::vector<int>& ids = {});
    bool isSilent() const;
    // The failure that puts the robot in error, if any.
    void noteFailure(RobotStatus& status) const;
    std::string driveHome();
    void carryHome();
    bool atDock() const;
    bool isReturning() const;
    bool isLost() const;
    std::optional<RobotStatus::Activity> cleaningLeg() const;
    void setNotice(std::string text);
    std::string refusalOf(const std::vector<int>& ids) const;
    void beginJob(const std::vector<int>& ids);
    void interruptJob(RobotCommand command);
    void settleJob();
    void settleEndedRun();
    void endJob(JobRecord::Ending ending, const std::string& reason);
    rvc_core::detail::JobLedger::Measure measure() const;
    void noteJob(RobotStatus& status) const;
    std::shared_ptr<KeptMap> keptMap() const;
    std::shared_ptr<JobHistory> jobHistory() const;
    std::shared_ptr<KeptJob> keptJob() const;

    const RobotDrive drive;
    // Set by serveIn() on the constructing thread, used from any thread
    // afterwards (each is thread-safe); the room outlives the robot, whose
    // last STOP goes through it.
    std::shared_ptr<AbstractRobotRoom> room;
    std::shared_ptr<AnswerWaits> waits; // the robot's way, timing its answers
    // Driven on the command queue alone; its isCleaning(), readings(),
    // lastFailure() and ownMap() are read from any thread.
    std::unique_ptr<SimulatedRobot> robot;

    // Written on the command queue, read from any thread.
    std::atomic<bool> on{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> finished{false}; // written by finish(), on any thread
    mutable std::mutex failureMutex;
    std::string commandFailure; // what the last command threw, if it did
    std::string notice;         // what the last command could not do as asked
    // Whether the robot has driven since it was made: a robot without a map
    // knows it is at its dock only until then.
    std::atomic<bool> leftDock{false};
    // Whether the robot cleaned when the listener was last told of it
    // (written on the command queue and the health watch's thread): a loop
    // that stops by itself, even before the health check saw it clean, is
    // told by the next check.
    std::atomic<bool> toldCleaning{false};
    Health reported; // the health watch's thread alone

    // The rooms of the robot's own map; thread-safe.
    const std::shared_ptr<rvc_core::detail::LiveRooms> rooms =
        std::make_shared<rvc_core::detail::LiveRooms>();
    // Where the map and the jobs are kept: set by keepIn(), read from any thread.
    mutable std::mutex keptMutex;
    Kept kept{nullptr, std::make_shared<JobHistory>(nullptr, std::cerr), nullptr};
    // The job under way or to resume: written on the command queue, read from any thread.
    rvc_core::detail::JobLedger ledger{drive.clock}; // thread-safe
    mutable std::mutex jobMutex;
    std::string jobSummary; // the last job's, until the next begins
    // Whether the battery charged at the last health check (its thread alone).
    bool wasCharging = false;

    // Made by startService() and let go by endService(), on the thread that
    // makes and ends the robot.
    std::unique_ptr<SerialQueue> commands;
    std::shared_ptr<HealthWatch> health;
    std::uint64_t healthNumber = 0;
};

std::function<void()> RobotService::Parts::changed() const {
    return [notifier = notifier] {
        notifier->notify();
    };
}

void RobotService::Parts::serveIn(std::shared_ptr<AbstractRobotRoom> served) {
    room = std::move(served);
    waits = std::make_shared<AnswerWaits>(room->robotWay());
    robot = std::make_unique<SimulatedRobot>(waits, changed(), drive);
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

void RobotService::Parts::carryOut(RobotCommand command, const std::vector<int>& ids) {
    if (finished) {
        return;
    }
    // A run that ended by itself before this command ended its job: a stop
    // or power-off now interrupts nothing.
    settleJob();
    try {
        setNotice("");
        switch (command) {
        case RobotCommand::start:
            beginJob(ids);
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
            paused = false;
            setNotice(driveHome());
            break;
        case RobotCommand::carryToDock:
            paused = false;
            carryHome();
            break;
        case RobotCommand::powerOff:
            paused = false;
            robot->powerOff();
            break;
        }
        interruptJob(command);
        const std::lock_guard<std::mutex> lock(failureMutex);
        commandFailure.clear();
    } catch (const std::exception& error) {
        const std::lock_guard<std::mutex> lock(failureMutex);
        commandFailure = std::string(commandWord(command)) + " failed: " + error.what();
    }
    settleJob();
    on = robot->isOn();
    toldCleaning = robot->isCleaning();
    notifier->notify();
}

void RobotService::Parts::keepIn(Kept given) {
    const std::optional<OwnMap> map = given.map ? given.map->map() : std::nullopt;
    const std::optional<JobFile::Kept> job = given.job ? given.job->job() : std::nullopt;
    if (given.map) {
        rooms->reset(given.map->rooms());
    }
    if (map && job) {
        robot->resumeFrom(JobFile::withCleaned(*map, job->cleaned));
        robot->setJob(JobAccount::jobOf(rooms->known(), job->job.rooms));
        ledger.reopen(job->job);
    } else if (map) {
        robot->startFrom(*map);
    }
    const std::lock_guard<std::mutex> lock(keptMutex);
    kept.map = std::move(given.map);
    kept.job = std::move(given.job);
    if (given.jobs) {
        kept.jobs = std::move(given.jobs);
    }
}

// The open job, and the map it goes on from, kept for the next start.
void RobotService::Parts::keepJob() {
    const std::optional<rvc_core::detail::JobLedger::Open> open = ledger.open();
    const std::optional<OwnMap> own = robot->ownMap();
    if (!open || !own) {
        return;
    }
    if (const std::shared_ptr<KeptMap> map = keptMap()) {
        map->keep(*own, rooms->of(*own));
    }
    if (const std::shared_ptr<KeptJob> job = keptJob()) {
        job->keep(*open, *own);
    }
}

std::shared_ptr<KeptMap> RobotService::Parts::keptMap() const {
    const std::lock_guard<std::mutex> lock(keptMutex);
    return kept.map;
}

std::shared_ptr<JobHistory> RobotService::Parts::jobHistory() const {
    const std::lock_guard<std::mutex> lock(keptMutex);
    return kept.jobs;
}

std::shared_ptr<KeptJob> RobotService::Parts::keptJob() const {
    const std::lock_guard<std::mutex> lock(keptMutex);
    return kept.job;
}

std::string RobotService::Parts::cleanRooms(const std::vector<int>& ids) {
    auto carriedOut = std::make_shared<std::promise<std::string>>();
    std::future<std::string> done = carriedOut->get_future();
    commands->post([this, ids, carriedOut] {
        std::string refusal = refusalOf(ids);
        if (refusal.empty()) {
            carryOut(RobotCommand::start, ids);
        }
        carriedOut->set_value(refusal);
    });
    return done.get();
}

// Why a job of `ids` cannot be taken; "" when it can.
std::string RobotService::Parts::refusalOf(const std::vector<int>& ids) const {
    if (ids.empty()) {
        return "";
    }
    const std::optional<OwnMap> own = robot->ownMap();
    if (!own) {
        return std::string("clean_rooms: a ") + StrategyChoice::name(drive.strategy) +
               " robot keeps no map, so it knows no rooms";
    }
    const std::string refusal = JobAccount::refusal(rooms->of(*own), ids);
    return refusal.empty() ? refusal : "clean_rooms: " + refusal;
}

// On the command queue: the robot cleans `ids` (the whole floor when empty):
// a start with no rooms goes on with the job interrupted, if any; a job of
// rooms replaces the job there is. A paused robot is told as paused until it
// cleans again: start powers a stopped robot off and on, which is no moment
// of idling.
void RobotService::Parts::beginJob(const std::vector<int>& ids) {
    const bool goOn = ids.empty() && ledger.isOpen();
    if (!goOn) {
        if (ledger.isOpen()) {
            endJob(JobRecord::Ending::stopped, "replaced by a job of other rooms");
        }
        ledger.begin(ids);
        if (const std::optional<OwnMap> own = robot->ownMap()) {
            robot->setJob(JobAccount::jobOf(rooms->of(*own), ids));
        }
        const std::lock_guard<std::mutex> lock(jobMutex);
        jobSummary.clear();
    }
    robot->start();
    ledger.resume();
    paused = false;
    leftDock = true;
}

// A map robot's job is only interrupted by a pause, a stop or a power-off,
// to go on with the next start; it ends when the robot is sent home. A robot
// without a map cannot go on where it stopped: only a pause interrupts its job.
void RobotService::Parts::interruptJob(RobotCommand command) {
    const bool mapped = robot->ownMap().has_value();
    switch (command) {
    case RobotCommand::pause:
        ledger.interrupt();
        keepJob();
        break;
    case RobotCommand::stop:
    case RobotCommand::powerOff:
        ledger.interrupt();
        keepJob();
        if (!mapped) {
            endJob(JobRecord::Ending::stopped,
                   command == RobotCommand::stop ? "stopped" : "powered off");
        }
        break;
    case RobotCommand::returnToBase:
        endJob(JobRecord::Ending::stopped,
               mapped ? "sent back to its dock" : "told to return to base, having no way there");
        break;
    case RobotCommand::carryToDock:
        ledger.interrupt();
        keepJob();
        if (!mapped) {
            endJob(JobRecord::Ending::stopped, "carried to its dock");
        }
        break;
    case RobotCommand::start:
    case RobotCommand::powerOn:
        break;
    }
}

// On the command queue, after a command and whenever the loop may have
// stopped by itself: a job whose loop ended without a command is done, or
// failed for the reason the status gives; a silent simulator only
// interrupts it.
void RobotService::Parts::settleJob() {
    if (!finished) {
        settleEndedRun();
    }
}

// A job whose run has ended by itself ends with it, or waits to go on after
// a silence.
void RobotService::Parts::settleEndedRun() {
    if (!ledger.isCleaning() || robot->isCleaning()) {
        return;
    }
    RobotStatus now;
    noteFailure(now);
    switch (now.failureKind) {
    case RobotStatus::Failure::none:
        endJob(JobRecord::Ending::done, "");
        break;
    case RobotStatus::Failure::simulatorSilent:
    case RobotStatus::Failure::simulatorNonsense:
        ledger.interrupt();
        keepJob();
        break;
    case RobotStatus::Failure::batteryLow:
    case RobotStatus::Failure::batteryEmpty:
        // A map robot carried home goes on from its map; the others cannot.
        if (robot->ownMap()) {
            ledger.interrupt();
            keepJob();
        } else {
            endJob(JobRecord::Ending::failed, now.failure);
        }
        break;
    default:
        endJob(JobRecord::Ending::failed, now.failure);
        break;
    }
}

void RobotService::Parts::endJob(JobRecord::Ending ending, const std::string& reason) {
    std::string words;
    const std::optional<JobRecord> record = ledger.end(ending, reason, measure(), words);
    if (!record) {
        return;
    }
    jobHistory()->record(*record);
    if (const std::shared_ptr<KeptJob> job = keptJob()) {
        job->clear();
    }
    {
        const std::lock_guard<std::mutex> lock(jobMutex);
        jobSummary = std::move(words);
    }
    notifier->notify(); // the summary is news, also when the loop ended by itself
}

rvc_core::detail::JobLedger::Measure RobotService::Parts::measure() const {
    rvc_core::detail::JobLedger::Measure made;
    made.map = robot->ownMap();
    if (made.map) {
        made.rooms = rooms->of(*made.map);
    }
    if (const std::optional<RoomPicture> seen = picture()) {
        made.shownCleanedCells = seen->cleanedCells();
        made.shownPercent = seen->cleanedPercent();
    }
    return made;
}

bool RobotService::Parts::renameRoom(int id, const std::string& name) {
    const std::optional<OwnMap> own = robot->ownMap();
    if (own) {
        rooms->of(*own); // the rooms as they are now
    }
    if (!rooms->rename(id, name)) {
        return false;
    }
    if (const std::shared_ptr<KeptMap> map = keptMap(); map && own) {
        map->keep(*own, rooms->known());
    }
    notifier->notify();
    return true;
}

void RobotService::Parts::noteJob(RobotStatus& status) const {
    const std::optional<rvc_core::detail::JobLedger::Open> open = ledger.open();
    if (open) {
        status.jobRooms = open->rooms;
        status.resumable = !robot->isCleaning();
    }
    {
        const std::lock_guard<std::mutex> lock(jobMutex);
        status.jobSummary = jobSummary;
    }
    if (const std::optional<OwnMap> own = robot->ownMap()) {
        const KnownRooms known = rooms->of(*own);
        for (const JobAccount::Share& share :
             JobAccount::shares(*own, known, JobAccount::jobOf(known, status.jobRooms))) {
            status.rooms.push_back(
                {share.id, share.name, share.cleanedPercent, open.has_value() && share.chosen});
        }
    }
}

bool RobotService::Parts::isSilent() const {
    return answers->silence(Clock::now()) >= AnswerClock::silentAfter;
}

// A robot with its own map drives back to its start cell, powered on and
// cleaning again if it was stopped; it stops there by itself. One at its dock
// stays. A robot without a map has no way home: it stops where it is, and the
// notice returned says so.
std::string RobotService::Parts::driveHome() {
    if (!robot->ownMap()) {
        robot->stopCleaning();
        return std::string("return_to_base: a ") + StrategyChoice::name(drive.strategy) +
               " robot keeps no map, so it has no way home; it stopped where it is";
    }
    // One that set out from its dock a moment ago may not have left it yet:
    // it is sent home all the same, and ends its run where it stands.
    if (robot->isCleaning() || !atDock()) {
        if (!robot->isCleaning()) {
            robot->start();
        }
        robot->returnToBase();
    }
    return "";
}

// A person's act on the room: the robot is stopped first, so that no motion
// of an iteration under way follows it off the dock.
void RobotService::Parts::carryHome() {
    robot->stopCleaning();
    static_cast<void>(robot->waitUntilIdle(carryWait));
    const std::string answer = waits->request("CARRY_TO_DOCK");
    if (answer.rfind("OK", 0) != 0) {
        throw std::runtime_error(answer.empty() ? "the simulator did not answer"
                                                : "the simulator answered " + answer);
    }
    robot->carriedToDock();
    leftDock = false;
}

bool RobotService::Parts::isLost() const {
    const std::optional<OwnMap> own = robot->ownMap();
    return own && own->progress == OwnMap::Progress::lost;
}

// Only what the robot knows of itself: a map robot stands on its map's start
// cell (a lost one knows no cell it stands on); a robot without a map has not
// driven since it was set down there.
bool RobotService::Parts::atDock() const {
    const std::optional<OwnMap> own = robot->ownMap();
    if (!own) {
        return !leftDock;
    }
    return own->progress != OwnMap::Progress::lost && own->robot.x == own->start.x &&
           own->robot.y == own->start.y;
}

bool RobotService::Parts::isReturning() const {
    const std::optional<OwnMap> own = robot->ownMap();
    return own && own->progress == OwnMap::Progress::returning;
}

void RobotService::Parts::setNotice(std::string text) {
    const std::lock_guard<std::mutex> lock(failureMutex);
    notice = std::move(text);
}

RobotStatus RobotService::Parts::status() const {
    RobotStatus status;
    // A command sets `on` after the robot has acted: a robot already
    // cleaning is on, whatever `on` says yet.
    const bool cleaning = robot->isCleaning();
    status.on = on || cleaning;
    status.strategy = StrategyChoice::name(drive.strategy);
    noteFailure(status);
    {
        const std::lock_guard<std::mutex> lock(failureMutex);
        status.notice = notice;
    }
    if (status.failureKind != RobotStatus::Failure::none) {
        status.activity = RobotStatus::Activity::error;
    } else if (cleaning) {
        status.activity =
            isReturning() ? RobotStatus::Activity::returning : RobotStatus::Activity::cleaning;
        status.leg = cleaningLeg();
    } else if (paused && status.on) {
        status.activity = RobotStatus::Activity::paused;
    } else {
        status.activity = atDock() ? RobotStatus::Activity::docked : RobotStatus::Activity::idle;
    }
    if (const std::optional<RoomPicture> seen = picture()) {
        status.cleanedPercent = seen->cleanedPercent();
    }
    status.suction = robot->readings().suction;
    status.dust = robot->readings().dust;
    if (const std::optional<BatteryReading> battery = robot->battery()) {
        status.battery = battery->percent();
        status.charging = battery->charging;
    }
    noteJob(status);
    return status;
}

// While the loop runs: charging on the dock, the run to go on.
std::optional<RobotStatus::Activity> RobotService::Parts::cleaningLeg() const {
    const std::optional<OwnMap> own = robot->ownMap();
    if (own && own->progress == OwnMap::Progress::charging) {
        return RobotStatus::Activity::docked;
    }
    return std::nullopt;
}

void RobotService::Parts::noteFailure(RobotStatus& status) const {
    using Failure = RobotStatus::Failure;
    if (isSilent()) {
        const bool nonsense = answers->heardNonsense();
        status.failureKind = nonsense ? Failure::simulatorNonsense : Failure::simulatorSilent;
        status.failure = nonsense ? nonsenseFailure : silentFailure;
    } else if (const std::exception_ptr failure = robot->lastFailure()) {
        status.failureKind = Failure::deviceFailed;
        status.failure = describe(failure);
    } else if (isLost()) {
        status.failureKind = Failure::lost;
        status.failure = lostFailure;
    } else if (robot->batteryStop() != BatteryWatch::Stop::none) {
        const bool empty = robot->batteryStop() == BatteryWatch::Stop::empty;
        status.failureKind = empty ? Failure::batteryEmpty : Failure::batteryLow;
        status.failure = empty ? batteryEmptyFailure : batteryLowFailure;
    } else {
        const std::lock_guard<std::mutex> lock(failureMutex);
        status.failureKind = commandFailure.empty() ? Failure::none : Failure::commandFailed;
        status.failure = commandFailure;
    }
}

std::optional<RoomPicture> RobotService::Parts::picture() const {
    return room->picture();
}

std::optional<RoomPicture> RobotService::Parts::finalPicture() const {
    if (std::optional<RoomPicture> read = readFinalPicture(Clock::time_point::max())) {
        return read;
    }
    return picture();
}

std::optional<RoomPicture> RobotService::Parts::readFinalPicture(Clock::time_point until) const {
    return room->finalPicture(until);
}

std::optional<RoomPicture> RobotService::Parts::ownMapPicture() const {
    const std::optional<OwnMap> own = robot->ownMap();
    if (!own) {
        return std::nullopt;
    }
    return OwnMapPicture::of(*own, room->startHeading(), rooms->of(*own));
}

bool RobotService::Parts::finish(std::chrono::milliseconds timeout) {
    finished = true;
    const auto deadline = Clock::now() + timeout;
    auto rested = std::make_shared<std::promise<bool>>();
    std::future<bool> done = rested->get_future();
    commands->post([this, rested, deadline] {
        // A run that ended by itself just now ended its job, which is not
        // to be resumed; what runs still, the end of the program interrupts.
        settleEndedRun();
        ledger.interrupt();
        bool atRest = false;
        try {
            if (isSilent()) {
                room->stopSilentRobot(*robot);
            }
            const auto left = std::max(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                std::chrono::milliseconds(0));
            atRest = robot->finish(left);
            keepJob();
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

std::chrono::milliseconds RobotService::Parts::answeredWaits() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(waits->total());
}

// On the health watch's thread, beside every other robot's check: quick, and
// never an exchange of its own. None is needed: a robot simulated here cannot
// lose its simulator, and an external one's room is read twice a second.
void RobotService::Parts::check(Clock::time_point now) {
    const Health seen{answers->silence(now) >= AnswerClock::silentAfter,
                      robot->lastFailure() != nullptr};
    const bool cleaning = robot->isCleaning();
    const bool untold = toldCleaning.exchange(cleaning) != cleaning;
    noteCharge();
    if (untold && !cleaning) {
        try {
            commands->post([this] { settleJob(); });
        } catch (...) {
            // No thread for it now: the next command settles the job.
        }
    }
    if (seen != reported || untold) {
        reported = seen;
        notifier->notify();
    }
}

// On the health watch's thread: a charge begun while a job runs is one of its charges.
void RobotService::Parts::noteCharge() {
    const std::optional<BatteryReading> battery = robot->battery();
    const bool charging = battery && battery->charging;
    if (charging && !wasCharging && ledger.isCleaning()) {
        ledger.charged();
    }
    wasCharging = charging;
}

RobotService::RobotService(std::shared_ptr<RobotThreads> threads, std::string id, Room room,
                           RobotDrive drive, SimulatedBattery battery)
    : parts(std::make_unique<Parts>(std::move(threads), std::move(id), std::move(drive))) {
    parts->serveIn(std::make_shared<InProcessRoom>(
        parts->threads->roomServer(), InProcessRoom::Simulated{std::move(room), battery},
        parts->answers, parts->changed(), parts->name));
    parts->startService();
}

// The address is taken by value, as the robot's other constructor takes its room.
// NOLINTBEGIN(performance-unnecessary-value-param)
RobotService::RobotService(std::shared_ptr<RobotThreads> threads, std::string id,
                           ExternalSimulator simulator, RobotDrive drive)
    : parts(std::make_unique<Parts>(std::move(threads), std::move(id), std::move(drive))) {
    parts->serveIn(std::make_shared<ExternalRoom>(simulator.host, simulator.port, parts->answers,
                                                  parts->changed()));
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

std::optional<RoomPicture>
RobotService::readFinalPicture(std::chrono::steady_clock::time_point until) const {
    return parts->readFinalPicture(until);
}

std::optional<RoomPicture> RobotService::ownMapPicture() const {
    return parts->ownMapPicture();
}

std::optional<OwnMap> RobotService::ownMap() const {
    return parts->ownMap();
}

bool RobotService::startFrom(const OwnMap& kept) {
    return parts->startFrom(kept);
}

RobotService::Kept RobotService::Kept::in(const std::shared_ptr<StateFolder>& folder,
                                          std::ostream& notices) {
    return {std::make_shared<KeptMap>(folder, notices),
            std::make_shared<JobHistory>(folder, notices),
            std::make_shared<KeptJob>(folder, notices)};
}

void RobotService::keepIn(Kept kept) {
    parts->keepIn(std::move(kept));
}

std::string RobotService::cleanRooms(const std::vector<int>& ids) {
    return parts->cleanRooms(ids);
}

bool RobotService::renameRoom(int id, const std::string& name) {
    return parts->renameRoom(id, name);
}

std::vector<JobRecord> RobotService::history() const {
    return parts->history();
}

std::optional<JobRecord> RobotService::lastJob() const {
    const std::vector<JobRecord> jobs = parts->history();
    if (jobs.empty()) {
        return std::nullopt;
    }
    return jobs.back();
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
