// SPDX-License-Identifier: MIT
// The robot service's rooms and jobs: which room lists it takes, what a
// taken one changes, and the names it keeps.
#include "Eventually.h"
#include "FakeSimulator.h"
#include "HeldClock.h"
#include "MapParser.h"
#include "RobotFleet.h"
#include "RobotStateJson.h"
#include "RoomSimulator.h"
#include "SimulatedClock.h"
#include "StateFolderFixture.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Activity = RobotStatus::Activity;
using Strategy = StrategyChoice::Strategy;
namespace fs = std::filesystem;

// Two rooms of four by four cells, joined by a doorway; the dock in the right one.
const char* const twoRooms = "###########\n"
                             "#....#....#\n"
                             "#....#....#\n"
                             "#.........#\n"
                             "#....#...^#\n"
                             "###########\n";

// Makes a new clock at each call, so two robots never share their simulated time even when one
// test builds both.
RobotDrive onSimulatedTime(Strategy strategy = Strategy::map) {
    return RobotDrive{strategy, std::make_shared<SimulatedClock>()};
}

// Waits, up to a deadline, for the robot's status to come true; the
// listener tells of every change.
class Watching {
public:
    // The robot must outlive this object, which keeps a reference to it and gives it a listener
    // holding `this`. That is why a Watching is declared after the fleet that owns its robot and
    // goes before it.
    explicit Watching(RobotService& robot) : robot(robot) {
        // The listener takes the mutex and lets it go at once, though it guards no data. A waiter
        // holds the mutex from its check of the status until it sleeps, so a change falling
        // between the two cannot notify too early; without the lock that wake-up would be lost and
        // the wait could run to its timeout.
        robot.setListener([this] {
            { const std::lock_guard<std::mutex> lock(mutex); }
            changed.notify_all();
        });
    }
    // Takes the listener back before the mutex and the condition variable it uses are destroyed.
    ~Watching() { robot.setListener({}); }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

    // Checks the condition before it first sleeps and again after each change, reading a fresh
    // status every time. A state already reached therefore returns at once, and an old one
    // satisfies it too, so a condition must tell the awaited state from the one before the
    // command. On timeout it gives the condition's last value.
    template <typename Condition>
    bool waitFor(Condition condition, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return condition(robot.status()); });
    }
    // Docked, the job it did recorded.
    bool waitUntilDocked() {
        // The activity alone would not do: a robot that has not set out is docked as well. The
        // summary is empty until a job has been recorded and is emptied again when the next
        // begins, so after a second start the docking of the first run does not count.
        return waitFor([](const RobotStatus& status) {
            return status.activity == Activity::docked && status.on && !status.jobSummary.empty();
        });
    }

private:
    RobotService& robot;
    std::mutex mutex;
    std::condition_variable changed;
};

// Keeps the order of the status, so a comparison with {1, 2} checks the order of the rooms as well
// as their ids.
std::vector<int> idsOf(const RobotStatus& status) {
    std::vector<int> ids;
    for (const RobotStatus::Room& room : status.rooms) {
        ids.push_back(room.id);
    }
    return ids;
}

// A map robot in the two rooms that has cleaned them once, so that it knows them.
class MappedRobot : public ::testing::Test {
protected:
    // Runs the whole floor once before each test. A failed assertion here keeps the test's body
    // from running, so the tests may rely on rooms 1 and 2 being known, on one job in the history
    // and on a docked robot.
    void SetUp() override {
        robot.apply(RobotCommand::start);
        ASSERT_TRUE(watching.waitUntilDocked());
        ASSERT_EQ(idsOf(robot.status()), (std::vector<int>{1, 2}));
    }

    // The order of these members matters: the robot is a reference into the fleet and `watching`
    // refers to the robot. They are destroyed in reverse, so the listener is gone before the fleet
    // and its robot go.
    RobotFleet fleet;
    RobotService& robot =
        fleet.simulate("mapped", MapParser::parse(twoRooms, "two rooms"), onSimulatedTime());
    Watching watching{robot};
};

// The run in SetUp was started without a list of rooms, so each room shows its share cleaned while
// none counts as chosen and the list of the job's rooms stays empty.
TEST_F(MappedRobot, FindsTheRoomsOfItsMapWithDefaultNamesAndWhatItCleanedOfEach) {
    const RobotStatus status = robot.status();
    ASSERT_EQ(status.rooms.size(), 2U);
    EXPECT_EQ(status.rooms[0].name, "Room 1");
    EXPECT_EQ(status.rooms[1].name, "Room 2");
    for (const RobotStatus::Room& room : status.rooms) {
        EXPECT_EQ(room.cleanedPercent, 100) << room.name;
        EXPECT_FALSE(room.chosen) << "the whole floor chooses no room";
    }
    EXPECT_TRUE(status.jobRooms.empty());
}

struct RefusedList {
    const char* name;
    std::vector<int> ids;
    const char* why; // a part of the line
};

// GoogleTest calls this to print a parameter; without it a failure would show the bytes of the
// struct instead of the case's name.
void PrintTo(const RefusedList& list, std::ostream* out) {
    *out << list.name;
}

// Joins the fixture to a parameter, so each list is tried on a robot that already knows rooms 1
// and 2. A refusal is then due to the list and not to a missing map.
class RefusedLists : public MappedRobot, public ::testing::WithParamInterface<RefusedList> {};

// cleanRooms answers with an empty string when it takes a list and with the reason when it does
// not. The status from before the call is compared both as JSON text, which reads well in a
// failure, and as a whole by its own equality.
TEST_P(RefusedLists, AreRefusedInALineAndChangeNothing) {
    const RobotStatus before = robot.status();
    const std::string refusal = robot.cleanRooms(GetParam().ids);
    EXPECT_NE(refusal.find(GetParam().why), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find('\n'), std::string::npos) << refusal;
    EXPECT_EQ(RobotStateJson::text(robot.status(), RobotStateJson::FailureKey::always),
              RobotStateJson::text(before, RobotStateJson::FailureKey::always));
    EXPECT_EQ(robot.status(), before);
}

// One bad id refuses the whole list: {1, 7} fails for 7 although room 1 exists. In {2, 1, 2} both
// ids are known, so the repetition alone is at fault.
INSTANTIATE_TEST_SUITE_P(Table, RefusedLists,
                         ::testing::Values(RefusedList{"UnknownId", {1, 7}, "no room has the id 7"},
                                           RefusedList{"NegativeId", {-1}, "no room has the id -1"},
                                           RefusedList{"ZeroId", {0}, "no room has the id 0"},
                                           RefusedList{
                                               "RepeatedId", {2, 1, 2}, "room 2 is named twice"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both strategies without a map are tried, each with a fleet of its own. Room 1 exists in the
// simulated floor, yet the robot refuses it because it has no map to find it in.
TEST(RobotJob, ARobotWithoutAMapKnowsNoRoomsAndRefusesAList) {
    for (const Strategy strategy : {Strategy::wall, Strategy::bounce}) {
        RobotFleet fleet;
        RobotService& robot = fleet.simulate("plain", MapParser::parse(twoRooms, "two rooms"),
                                             onSimulatedTime(strategy));
        const RobotStatus before = robot.status();
        EXPECT_TRUE(before.rooms.empty());
        const std::string refusal = robot.cleanRooms({1});
        EXPECT_NE(refusal.find("keeps no map"), std::string::npos) << refusal;
        EXPECT_EQ(robot.status(), before);
    }
}

TEST_F(MappedRobot, RenamesARoomByItsRulesAndShowsTheName) {
    EXPECT_TRUE(robot.renameRoom(2, "Kitchen"));
    EXPECT_EQ(robot.status().rooms[1].name, "Kitchen");
    EXPECT_FALSE(robot.renameRoom(9, "Hall")) << "no such room";
    EXPECT_FALSE(robot.renameRoom(1, "")) << "an empty name";
    EXPECT_FALSE(robot.renameRoom(1, "two\nlines"));
    // One byte over the limit, the shortest name refused for its length; the limit counts bytes,
    // not characters.
    EXPECT_FALSE(robot.renameRoom(1, std::string(KnownRooms::maxNameBytes + 1, 'x')));
    // The three refused names for room 1 must have left its default name standing.
    EXPECT_EQ(robot.status().rooms[0].name, "Room 1");
}

// SetUp waited for the summary, which comes with the record, so the history can be read here
// without another wait.
TEST_F(MappedRobot, RecordsTheJobDoneWithEachRoomsShareAndSumsItUp) {
    const std::vector<JobRecord> jobs = robot.history();
    ASSERT_EQ(jobs.size(), 1U);
    const JobRecord& job = jobs.front();
    EXPECT_EQ(job.ending, JobRecord::Ending::done);
    EXPECT_EQ(job.cleanedPercent, 100);
    ASSERT_EQ(job.rooms.size(), 2U);
    EXPECT_EQ(job.rooms[0].cleanedPercent, 100);
    EXPECT_EQ(job.rooms[1].cleanedPercent, 100);
    EXPECT_GT(job.seconds, 10) << "each iteration a simulated second";
    EXPECT_LE(job.startedAt, job.endedAt);
    EXPECT_EQ(job.charges, 0);
    EXPECT_TRUE(job.missed.empty()) << job.missed;
    EXPECT_EQ(robot.lastJob(), job);
    const RobotStatus status = robot.status();
    EXPECT_EQ(status.jobSummary, "Room 1 100 %, Room 2 100 %");
    EXPECT_FALSE(status.resumable) << "a finished job is not resumed";
}

// The history already holds the whole-floor job from SetUp at index 0, so the job of room 1 is the
// record at index 1.
TEST_F(MappedRobot, CleansTheOneRoomAskedForAndRecordsThatRoomAlone) {
    ASSERT_EQ(robot.cleanRooms({1}), "");
    const RobotStatus during = robot.status();
    EXPECT_EQ(during.jobRooms, std::vector<int>{1});
    // The wait below depends on this: were the summary of the first job still there,
    // waitUntilDocked could return before the new job had run.
    EXPECT_TRUE(during.jobSummary.empty()) << "a new job has begun";
    ASSERT_TRUE(watching.waitUntilDocked());
    const std::vector<JobRecord> jobs = robot.history();
    ASSERT_EQ(jobs.size(), 2U);
    ASSERT_EQ(jobs[1].rooms.size(), 1U);
    EXPECT_EQ(jobs[1].rooms[0].id, 1);
    EXPECT_EQ(jobs[1].rooms[0].cleanedPercent, 100);
    EXPECT_EQ(jobs[1].cleanedPercent, 100);
    const RobotStatus after = robot.status();
    // Searching backwards from position 0 can match only at the very start, so this asks for a
    // prefix; the summary may say more after room 1.
    EXPECT_EQ(after.jobSummary.rfind("Room 1 100 %", 0), 0U) << after.jobSummary;
    ASSERT_EQ(after.rooms.size(), 2U);
    // After SetUp's run this room stood at 100, so a lower figure shows that the shares are
    // counted anew for each job.
    EXPECT_LT(after.rooms[1].cleanedPercent, 100) << "the other room is only driven through";
}

// A robot in the two rooms whose loop is held after `iterations` of it,
// until the test lets it go on.
struct HeldRobot {
    // The clock is made first because the robot's drive takes it, and the fleet must exist before
    // it can simulate the robot. Members are initialised in the order they are declared below, so
    // that order has to stay.
    explicit HeldRobot(std::int64_t iterations, Strategy strategy = Strategy::map)
        : clock(std::make_shared<HeldClock>(iterations)),
          robot(fleet.simulate("held", MapParser::parse(twoRooms, "two rooms"),
                               RobotDrive{strategy, clock})) {}

    // Starts the robot and waits for its loop to be held.
    void startAndHold() {
        // Once this returns the loop stands still in its clock, so the test can give its command
        // at a fixed point of the run instead of racing the robot.
        robot.apply(RobotCommand::start);
        ASSERT_TRUE(eventually([&] { return clock->isHolding(); }, 20s));
    }
    // The release has to come before the wait, since a loop still held in its clock could never
    // reach the dock. The start then takes up the interrupted job.
    void goOnToTheDock() {
        clock->release();
        robot.apply(RobotCommand::start);
        ASSERT_TRUE(watching.waitUntilDocked()) << RobotStatus::word(robot.status().activity);
    }

    HeldRobot(const HeldRobot&) = delete;
    HeldRobot& operator=(const HeldRobot&) = delete;
    // The body of a destructor runs before the members are destroyed, so the loop is let go before
    // the fleet ends its robots, also when an assertion has left the test early.
    ~HeldRobot() { clock->release(); }

    std::shared_ptr<HeldClock> clock;
    RobotFleet fleet;
    RobotService& robot;
    Watching watching{robot};
};

class Interruptions : public ::testing::TestWithParam<RobotCommand> {};

// Applies to the map robot, the default of HeldRobot: each of these commands leaves its job open.
// The record appears only after the second start has brought the job to its end, and there is one
// record, not two.
TEST_P(Interruptions, LeaveTheJobToResumeAndTheNextStartFinishesIt) {
    // Twelve iterations leave the floor partly cleaned, which the checks for more than 0 and less
    // than 100 percent confirm; with nothing or everything done there would be no job to resume.
    HeldRobot held(12);
    held.startAndHold();
    held.robot.apply(GetParam());
    const RobotStatus interrupted = held.robot.status();
    EXPECT_TRUE(interrupted.resumable);
    EXPECT_TRUE(held.robot.history().empty()) << "an interrupted job has not ended";
    const int cleanedBefore = interrupted.cleanedPercent;
    EXPECT_GT(cleanedBefore, 0);
    EXPECT_LT(cleanedBefore, 100);
    held.goOnToTheDock();
    const std::vector<JobRecord> jobs = held.robot.history();
    ASSERT_EQ(jobs.size(), 1U) << "one job, interrupted and resumed";
    EXPECT_EQ(jobs[0].ending, JobRecord::Ending::done);
    EXPECT_EQ(jobs[0].cleanedPercent, 100);
    EXPECT_FALSE(held.robot.status().resumable);
}

// GoogleTest accepts only letters, digits and underscores in the name of a case, so the command
// words used here must keep to those.
INSTANTIATE_TEST_SUITE_P(Table, Interruptions,
                         ::testing::Values(RobotCommand::pause, RobotCommand::stop,
                                           RobotCommand::powerOff),
                         [](const auto& info) { return std::string(commandWord(info.param)); });

// One row is one way to end a job early: the strategy the held robot drives by, the action taken
// while it is held, and the ending and reason its record must then show.
struct EndingCase {
    const char* name;
    Strategy strategy;
    std::function<void(RobotService&)> interrupt;
    JobRecord::Ending ending;
    const char* reason;
    bool anotherBegins = false; // and the summary is gone with the next job's start
};

void PrintTo(const EndingCase& entry, std::ostream* out) {
    *out << entry.name;
}

class Endings : public ::testing::TestWithParam<EndingCase> {};

// Reads the record straight after the action, while the loop is still held, so the job must be
// recorded by the command itself and not by the loop coming to rest later.
TEST_P(Endings, RecordTheJobAsItEndedAndWhy) {
    HeldRobot held(12, GetParam().strategy);
    held.startAndHold();
    GetParam().interrupt(held.robot);
    const std::optional<JobRecord> job = held.robot.lastJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->ending, GetParam().ending);
    EXPECT_EQ(job->reason, GetParam().reason);
    EXPECT_LT(job->cleanedPercent, 100);
    // A job that has just ended leaves its summary. Only the row that gives other rooms starts a
    // new job in the same call, which empties it, while lastJob still gives the one that was
    // replaced.
    EXPECT_EQ(held.robot.status().jobSummary.empty(), GetParam().anotherBegins);
    held.clock->release();
}

// The same command can end one robot's job and only interrupt another's: a stop or power-off ends
// the wall robot's job here, whereas the map robot keeps its job to resume. The map robot's job
// ends early when it is sent home or given other rooms.
INSTANTIATE_TEST_SUITE_P(
    Table, Endings,
    ::testing::Values(
        EndingCase{"MapRobotSentHome", Strategy::map,
                   [](RobotService& robot) { robot.apply(RobotCommand::returnToBase); },
                   JobRecord::Ending::stopped, "sent back to its dock"},
        EndingCase{"MapRobotGivenOtherRooms", Strategy::map,
                   [](RobotService& robot) { EXPECT_EQ(robot.cleanRooms({1}), ""); },
                   JobRecord::Ending::stopped, "replaced by a job of other rooms", true},
        EndingCase{"WallRobotStopped", Strategy::wall,
                   [](RobotService& robot) { robot.apply(RobotCommand::stop); },
                   JobRecord::Ending::stopped, "stopped"},
        EndingCase{"WallRobotPoweredOff", Strategy::wall,
                   [](RobotService& robot) { robot.apply(RobotCommand::powerOff); },
                   JobRecord::Ending::stopped, "powered off"},
        EndingCase{"BounceRobotSentHome", Strategy::bounce,
                   [](RobotService& robot) { robot.apply(RobotCommand::returnToBase); },
                   JobRecord::Ending::stopped, "told to return to base, having no way there"}),
    [](const auto& info) { return std::string(info.param.name); });

// A battery too small for the two rooms: the robot charges on its dock on
// the way, and the job it ends is one job with its charge.
TEST(RobotJob, AJobThatNeedsAChargeIsRecordedAsOneJobWithItsCharges) {
    auto room = std::make_shared<RoomSimulator>(MapParser::parse(twoRooms, "two rooms"),
                                                SimulatedBattery(30));
    // Answers each datagram with the room's reply and a line feed. The lambda holds its own share
    // of the room, and the simulator is declared before the fleet, so it still answers while the
    // robots are being ended.
    FakeSimulator simulator([room](const FakeSimulator::Datagram& datagram) {
        return std::vector<FakeSimulator::Reply>{{room->reply(datagram.payload) + "\n"}};
    });
    RobotFleet fleet;
    RobotService& robot =
        fleet.connect("charged", {"127.0.0.1", simulator.port()}, onSimulatedTime());
    Watching watching{robot};
    robot.apply(RobotCommand::start);
    ASSERT_TRUE(watching.waitFor(
        [](const RobotStatus& status) {
            return status.activity == Activity::docked && !status.jobSummary.empty();
        },
        60s))
        << RobotStateJson::text(robot.status(), RobotStateJson::FailureKey::always);
    const std::optional<JobRecord> job = robot.lastJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->ending, JobRecord::Ending::done) << job->reason;
    EXPECT_GE(job->charges, 1);
    EXPECT_EQ(robot.history().size(), 1U);
}

// A person carries a robot home: it stands on its dock, in no error, and the
// next start goes on from there.
bool standsOnItsDock(const RoomPicture& seen) {
    return seen.robotX == seen.dockX && seen.robotY == seen.dockY;
}

// Checks the status that the command itself returns, so the robot must already stand on its dock,
// with any earlier failure cleared, when apply comes back.
void expectCarriedHome(RobotService& robot) {
    const RobotStatus carried = robot.apply(RobotCommand::carryToDock);
    EXPECT_EQ(carried.activity, Activity::docked)
        << RobotStateJson::text(carried, RobotStateJson::FailureKey::always);
    EXPECT_EQ(carried.failureKind, RobotStatus::Failure::none) << carried.failure;
    const std::optional<RoomPicture> seen = robot.picture();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(standsOnItsDock(*seen));
}

// The wall robot stops low far from its dock; carried home it charges there
// before it sets out, so the same battery takes it exactly as far again.
TEST(CarriedHome, AWallRobotThatStoppedLowChargesOnItsDockAndCleansAgain) {
    RobotFleet fleet;
    RobotService& robot = fleet.simulate("wall", MapParser::parse(twoRooms, "two rooms"),
                                         onSimulatedTime(Strategy::wall), SimulatedBattery(30));
    Watching watching{robot};
    const auto stoppedLow = [](const RobotStatus& status) {
        return status.failureKind == RobotStatus::Failure::batteryLow;
    };
    robot.apply(RobotCommand::start);
    ASSERT_TRUE(watching.waitFor(stoppedLow));
    const std::optional<RoomPicture> first = robot.picture();
    ASSERT_TRUE(first);
    ASSERT_FALSE(standsOnItsDock(*first));

    expectCarriedHome(robot);
    EXPECT_TRUE(robot.status().charging);
    EXPECT_EQ(robot.history().size(), 1U); // its job had ended when it stopped

    robot.apply(RobotCommand::start);
    // The first stop cannot satisfy this wait, because carrying the robot home has cleared its
    // failure; only a second low battery can.
    ASSERT_TRUE(watching.waitFor(stoppedLow, 60s));
    const std::optional<RoomPicture> again = robot.picture();
    ASSERT_TRUE(again);
    // Both runs set out from the same dock, so ending in the same cell means the battery was as
    // full the second time as the first. A partial charge would have stopped the robot sooner.
    EXPECT_EQ(again->robotX, first->robotX);
    EXPECT_EQ(again->robotY, first->robotY);
    // The status can show the stop before the job's record is written, so the history is polled
    // instead of read once.
    EXPECT_TRUE(eventually([&] { return robot.history().size() == 2U; }, 20s));
}

// Carried while it drives, a map robot is stopped first; from its dock it goes
// on with its own map and the job it was on, to the end.
TEST(CarriedHome, AMapRobotCarriedFromItsJobGoesOnWithItFromItsDock) {
    RobotFleet fleet;
    RobotService& robot =
        fleet.simulate("map", MapParser::parse(twoRooms, "two rooms"), onSimulatedTime());
    Watching watching{robot};
    robot.apply(RobotCommand::start);
    // Waits for some progress and for the robot to be off its dock. Carried from the dock itself,
    // it would not have moved and the checks that follow would prove little.
    ASSERT_TRUE(watching.waitFor([&](const RobotStatus& status) {
        const std::optional<RoomPicture> seen = robot.picture();
        return status.cleanedPercent >= 10 && seen && !standsOnItsDock(*seen);
    }));
    expectCarriedHome(robot);
    const RobotStatus carried = robot.status();
    EXPECT_TRUE(carried.resumable);
    // The robot's own map takes the cell it started from as its home, so being carried to the dock
    // must put the robot back on that cell. The cleaned cells still being there shows that the map
    // was kept and not begun again.
    const std::optional<OwnMap> own = robot.ownMap();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->robot.x, own->start.x);
    EXPECT_EQ(own->robot.y, own->start.y);
    EXPECT_GT(own->count(OwnMap::Cell::cleaned), 0U);
    EXPECT_TRUE(robot.history().empty());

    robot.apply(RobotCommand::start);
    ASSERT_TRUE(watching.waitUntilDocked());
    const std::optional<JobRecord> job = robot.lastJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->ending, JobRecord::Ending::done) << job->reason;
    EXPECT_EQ(job->cleanedPercent, 100);
    EXPECT_EQ(robot.history().size(), 1U);
}

using KeptRooms = StateFolderFixture;

// The inner block ends the first fleet before the folder is opened again, as when one program ends
// and another starts. The name must then come from the files alone.
TEST_F(KeptRooms, ANameIsKeptInTheStateFolderForTheNextProgram) {
    {
        RobotFleet fleet;
        RobotService& robot =
            fleet.simulate("robot", MapParser::parse(twoRooms, "two rooms"), onSimulatedTime());
        auto folder = std::make_shared<StateFolder>(root.string(), "robot");
        robot.keepIn(RobotService::Kept::in(folder, notices));
        Watching watching{robot};
        robot.apply(RobotCommand::start);
        ASSERT_TRUE(watching.waitUntilDocked());
        ASSERT_TRUE(robot.renameRoom(1, "Living room"));
    }
    auto folder = std::make_shared<StateFolder>(root.string(), "robot");
    // Kept in a variable of its own because the KeptMap is a temporary that is gone after this
    // line, while the room found below is still used.
    const KnownRooms rooms = KeptMap(folder, notices).rooms();
    const KnownRooms::Room* room = rooms.find(1);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, "Living room");
    EXPECT_EQ(notices.str(), "");
}

// More pauses than the map robot's whole run of the two rooms from its dock
// takes, and fewer than that and a job of both rooms after it.
constexpr std::int64_t pausesPastTheFirstRun = 63;

// The folder comes from the fixture and not from a robot's id, so robots named differently, such
// as "first" and "again", find the same kept files.
class ResumedJob : public StateFolderFixture {
protected:
    RobotService::Kept kept() { return RobotService::Kept::in(folder(), notices); }
};

// A job whose run ended by itself just before the program ends, or before a
// stop or power-off, is done, not interrupted: it is in the history, and the
// next program has none to resume.
class EndedJustBefore : public ResumedJob,
                        public ::testing::WithParamInterface<std::optional<RobotCommand>> {};

// Without a command in the parameter, the program's end alone follows the docking; otherwise a
// stop or a power-off comes in between. None of them may turn the finished job back into an
// interrupted one.
TEST_P(EndedJustBefore, AJobThatEndedByItselfIsDoneAndNotResumed) {
    {
        RobotFleet fleet;
        RobotService& robot =
            fleet.simulate("first", MapParser::parse(twoRooms, "two rooms"), onSimulatedTime());
        robot.keepIn(kept());
        robot.apply(RobotCommand::start);
        // As a host that reads the status sees the robot docked, before the
        // robot's own threads may have told the end of its job.
        ASSERT_TRUE(eventually(
            [&] {
                // Unlike waitUntilDocked, this does not ask for the job's summary, so it can
                // return in the short time before the end of the job has been recorded.
                const RobotStatus status = robot.status();
                return status.activity == RobotStatus::Activity::docked && status.on;
            },
            30s));
        if (GetParam()) {
            robot.apply(*GetParam());
        }
        ASSERT_TRUE(fleet.finish());
    }
    // Read before the second robot is given the folder, so this shows what the first program left
    // behind.
    EXPECT_FALSE(KeptJob(folder(), notices).job()) << "nothing waits to go on";
    RobotFleet fleet;
    RobotService& robot =
        fleet.simulate("again", MapParser::parse(twoRooms, "two rooms"), onSimulatedTime());
    robot.keepIn(kept());
    EXPECT_FALSE(robot.status().resumable);
    // This robot has not driven at all, so the one record must have been read from the state
    // folder.
    const std::vector<JobRecord> jobs = robot.history();
    ASSERT_EQ(jobs.size(), 1U);
    EXPECT_EQ(jobs[0].ending, JobRecord::Ending::done);
    EXPECT_EQ(notices.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, EndedJustBefore,
                         ::testing::Values(std::nullopt, std::optional(RobotCommand::powerOff),
                                           std::optional(RobotCommand::stop)),
                         [](const auto& info) {
                             return std::string(info.param ? commandWord(*info.param)
                                                           : "program_end");
                         });

class ResumedAfterRestart : public ResumedJob,
                            public ::testing::WithParamInterface<RobotCommand> {};

// The program ends with the job interrupted; the next program's robot goes
// on from the map with what it had cleaned.
TEST_P(ResumedAfterRestart, TheNextStartGoesOnWithWhatIsLeft) {
    {
        // Fourteen iterations clean some cells without finishing the job. At the end of this block
        // the clock is released and the fleet goes, leaving only the files.
        HeldRobot held(14);
        held.robot.keepIn(kept());
        held.startAndHold();
        held.robot.apply(GetParam());
    }
    const std::optional<JobFile::Kept> waiting = KeptJob(folder(), notices).job();
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->cleaned.empty());
    RobotFleet fleet;
    RobotService& robot =
        fleet.simulate("again", MapParser::parse(twoRooms, "two rooms"), onSimulatedTime());
    robot.keepIn(kept());
    const RobotStatus before = robot.status();
    EXPECT_TRUE(before.resumable);
    ASSERT_FALSE(before.rooms.empty());
    // Adds the first and the last room together, so the test need not know which one the first
    // program began in: 0 and 40 percent would do as well as 40 and 0.
    const int cleanedBefore = before.rooms[0].cleanedPercent + before.rooms.back().cleanedPercent;
    EXPECT_GT(cleanedBefore, 0) << "the cells the first program cleaned are cleaned";
    Watching watching{robot};
    robot.apply(RobotCommand::start);
    ASSERT_TRUE(watching.waitUntilDocked());
    const std::vector<JobRecord> jobs = robot.history();
    ASSERT_EQ(jobs.size(), 1U);
    EXPECT_EQ(jobs[0].ending, JobRecord::Ending::done);
    EXPECT_EQ(jobs[0].cleanedPercent, 100);
    EXPECT_EQ(jobs[0].startedAt, waiting->job.startedAt) << "the same job, begun by the first";
    // Reads the file itself and not through KeptJob. A missing or empty file would make parse
    // throw, as the table of job files below shows, so the file must be there and say that no job
    // waits.
    std::ifstream file(robotFile(KeptJob::fileName));
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_FALSE(JobFile::parse(text)) << "a finished job is not resumed";
    EXPECT_EQ(notices.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, ResumedAfterRestart,
                         ::testing::Values(RobotCommand::pause, RobotCommand::stop,
                                           RobotCommand::powerOff),
                         [](const auto& info) { return std::string(commandWord(info.param)); });

// Two jobs run on one clock here, so the held iterations are counted across both, and the first
// has to reach the dock without being held.
TEST_F(ResumedJob, AJobOfRoomsGoesOnAfterARestartWithItsRooms) {
    {
        // Held a few pauses into the job of rooms, after the whole floor's
        // run that found them, so that the stop comes while that job runs
        // rather than after simulated time has let it end.
        HeldRobot held(pausesPastTheFirstRun);
        held.robot.keepIn(kept());
        held.robot.apply(RobotCommand::start);
        ASSERT_TRUE(held.watching.waitUntilDocked());
        // Makes sure that the count of pauses is still past the first run; were that run to grow
        // longer, the test would fail here and not in some later check.
        ASSERT_FALSE(held.clock->isHolding());
        ASSERT_EQ(held.robot.cleanRooms({2, 1}), "");
        ASSERT_TRUE(eventually([&] { return held.clock->isHolding(); }, 20s));
        held.robot.apply(RobotCommand::stop);
    }
    RobotFleet fleet;
    RobotService& robot =
        fleet.simulate("again", MapParser::parse(twoRooms, "two rooms"), onSimulatedTime());
    robot.keepIn(kept());
    // The list comes back as it was given, 2 before 1, and not sorted.
    EXPECT_EQ(robot.status().jobRooms, (std::vector<int>{2, 1}));
    EXPECT_TRUE(robot.status().resumable);
}

struct JobText {
    const char* name;
    std::string text;
    const char* why; // a part of the reason given; empty: taken
};

void PrintTo(const JobText& entry, std::ostream* out) {
    *out << entry.name;
}

// The count after "cleaned" says how many cell lines follow, here two, and a cell's numbers may be
// negative. The table below cuts this text short or adds to it to make its bad files.
const std::string goodJob = "rvc-core job 1\nrooms 2 1\nstarted 1799000000\ncleaning 182000\n"
                            "charges 1\ncleaned 2\n0 0\n-1 0\n";

class JobFiles : public ::testing::TestWithParam<JobText> {};

// A text that is taken must come back from format byte for byte, so nothing in it is lost or
// rewritten. A refused one must throw Refused with the expected part in its message; any other
// exception fails the test.
TEST_P(JobFiles, AreTakenWholeOrRefusedWithTheirReason) {
    if (*GetParam().why == '\0') {
        EXPECT_EQ(JobFile::format(JobFile::parse(GetParam().text)), GetParam().text);
        return;
    }
    try {
        JobFile::parse(GetParam().text);
        FAIL() << "taken";
    } catch (const JobFile::Refused& refused) {
        EXPECT_NE(std::string(refused.what()).find(GetParam().why), std::string::npos)
            << refused.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JobFiles,
    ::testing::Values(
        JobText{"AJobOfRooms", goodJob, ""},
        JobText{"TheWholeFloor",
                "rvc-core job 1\nrooms\nstarted 5\ncleaning 0\ncharges 0\ncleaned 0\n", ""},
        JobText{"NoJob", "rvc-core job 1\nnone\n", ""}, JobText{"Empty", "", "empty"},
        JobText{"Truncated", goodJob.substr(0, goodJob.size() - 3), "cut short"},
        JobText{"WithoutItsLastLineFeed", goodJob.substr(0, goodJob.size() - 1), "cut short"},
        JobText{"FewerCellsThanCounted", goodJob.substr(0, goodJob.size() - 5), "cut short"},
        JobText{"Damaged", "rvc-core job 1\nrooms 2 x\n", "line 2"},
        JobText{"ACellOfThreeNumbers",
                "rvc-core job 1\nrooms\nstarted 5\ncleaning 0\n"
                "charges 0\ncleaned 1\n1 2 3\n",
                "line 7"},
        JobText{"MoreThanAJob", goodJob + "0 1\n", "more than a job"},
        JobText{"Foreign", "rvc-own-map 1\n", "not a kept job"},
        JobText{"NewerVersion", "rvc-core job 2\nnone\n", "version 2"}),
    [](const auto& info) { return std::string(info.param.name); });

class KeptJobFile : public StateFolderFixture {};

TEST_F(KeptJobFile, ABadFileIsRefusedInOneLineAndSetAsideAndNoJobWaits) {
    // The robot's folder is made by hand, since no robot has run here to create it and the stream
    // below does not create folders.
    fs::create_directories(root / "robot");
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before KeptJob reads it.
    std::ofstream(robotFile(KeptJob::fileName)) << "rvc-core job 7\nnone\n";
    EXPECT_FALSE(KeptJob(folder(), notices).job());
    // Compares everything that was written, so a second notice would fail the test as well as a
    // changed wording.
    EXPECT_EQ(notices.str(), robotFile(KeptJob::fileName).string() +
                                 ": refused, version 7, where this program reads 1; moved aside "
                                 "to " +
                                 robotFile(KeptJob::fileName).string() +
                                 ".bad; the next start begins a new job\n");
    EXPECT_TRUE(fs::exists(robotFile(KeptJob::fileName).string() + ".bad"));
}

} // namespace
