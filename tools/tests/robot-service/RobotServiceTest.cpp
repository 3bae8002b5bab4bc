#include "FakeSimulator.h"
#include "MapParser.h"
#include "RealClock.h"
#include "RobotFleet.h"
#include "RoomSimulator.h"
#include "SimulatedClock.h"
#include "UdpSimulatorServer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <pthread.h>

namespace {

using namespace std::chrono_literals;
using Activity = RobotStatus::Activity;
using Clock = std::chrono::steady_clock;

// Hears a robot's listener and waits, up to a deadline, for what it says to
// come true; counts the calls.
class Listening {
public:
    // The listener keeps a pointer to this object, which is why it can be neither copied nor
    // assigned.
    explicit Listening(RobotService& robot) : robot(robot) {
        robot.setListener([this] {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                // Counted under the lock that the waiters hold while they test their condition, so
                // no call slips in between a test and the sleep that follows it.
                ++calls;
            }
            changed.notify_all();
        });
    }
    // Takes the listener off before the mutex and the condition variable go. The robot must still
    // exist, so declare a Listening after the fleet that owns the robot.
    ~Listening() { robot.setListener({}); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

    // Tests the condition at once, again after each call of the listener, and a last time at the
    // deadline. A change the listener is not told of may therefore be noticed late.
    template <typename Condition>
    bool waitFor(Condition condition, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition runs with the mutex held. It must not use callCount(), which takes the
        // same mutex, and the robot must not hold a lock that status() needs while it calls the
        // listener, or the two would wait for each other.
        return changed.wait_for(lock, timeout, [&] { return condition(robot.status()); });
    }

    bool waitForActivity(Activity activity, std::chrono::milliseconds timeout) {
        return waitFor(
            [activity](const RobotStatus& status) { return status.activity == activity; }, timeout);
    }

    // True once the listener has been called more than `count` times.
    bool waitForCallsBeyond(int count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        // Take `count` before the action under test: a call that comes before this wait begins
        // then still counts.
        return changed.wait_for(lock, timeout, [&] { return calls > count; });
    }

    int callCount() {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

private:
    RobotService& robot;
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex, since the listener may be called on a thread of the robot's.
    int calls = 0;
};

// The room simulator behind a fake simulator's socket: the protocol as rvc-sim
// answers it, with every reply delayed as the test says, and every datagram
// on record.
class SlowRoom {
public:
    // The responder is built from the room, so the room must be initialised first; the order of
    // the members below sees to that.
    explicit SlowRoom(std::chrono::milliseconds delay)
        : room(std::make_shared<RoomSimulator>(MapParser::defaultRoom())),
          simulator(answering(room, delay)) {}

    // Static, so that a test can also give it to a plain FakeSimulator, or put it back after a
    // silence with the same room. The responder shares ownership of the room and keeps it alive.
    static FakeSimulator::Responder answering(std::shared_ptr<RoomSimulator> room,
                                              std::chrono::milliseconds delay) {
        return [room = std::move(room), delay](const FakeSimulator::Datagram& datagram) {
            return std::vector<FakeSimulator::Reply>{{room->reply(datagram.payload) + "\n", delay}};
        };
    }

    RobotService::ExternalSimulator address() const { return {"127.0.0.1", simulator.port()}; }

    // The payloads in the order recorded, without their line ends: "STOP\n" becomes "STOP" and can
    // be compared whole.
    std::vector<std::string> commands() const {
        std::vector<std::string> seen;
        for (std::string payload : simulator.payloads()) {
            while (!payload.empty() && payload.back() == '\n') {
                payload.pop_back();
            }
            seen.push_back(payload);
        }
        return seen;
    }

    // Keep this above the simulator, whose constructor argument is made from it.
    std::shared_ptr<RoomSimulator> room;
    FakeSimulator simulator;
};

// A robot that drives an external simulator answering as rvc-sim does, each
// reply after `delay`, and a listener on it.
struct RobotOutside {
    explicit RobotOutside(std::chrono::milliseconds delay = 0ms) : simulator(delay) {}

    SlowRoom simulator;
    RobotFleet fleet;
    RobotService& robot = fleet.connect("outside", simulator.address());
    Listening listening{robot};
};

// Tells commands that move or halt the robot from the rest, such as PING. Searching backwards from
// position 0 is a test of the beginning: "MOVE_FORWARD" passes, a MOVE_ further along does not.
bool isDriveCommand(const std::string& command) {
    return command == "STOP" || command.rfind("MOVE_", 0) == 0 || command.rfind("ROTATE_", 0) == 0;
}

// Each table's cases are named by their `name`, in the test's name too.
template <typename Case>
std::string nameOf(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// A table's cases, each on a robot of its own in the built-in room.
template <typename Case>
class RobotTable : public testing::TestWithParam<Case> {
protected:
    RobotFleet fleet;
    RobotService& robot = fleet.simulate("table", MapParser::defaultRoom());
};

// ---------------------------------------------------------------------------

struct CommandCase {
    const char* name;
    std::vector<RobotCommand> commands;
    Activity activity;
    bool on;
};

void PrintTo(const CommandCase& entry, std::ostream* out) {
    *out << entry.name;
}

class Commands : public RobotTable<CommandCase> {};

TEST_P(Commands, LeaveTheRobotInTheirActivity) {
    RobotStatus status;
    for (const RobotCommand command : GetParam().commands) {
        status = robot.apply(command);
    }
    EXPECT_EQ(RobotStatus::word(status.activity),
              std::string(RobotStatus::word(GetParam().activity)));
    EXPECT_EQ(status.on, GetParam().on);
    EXPECT_TRUE(status.failure.empty()) << status.failure;
}

using C = RobotCommand;
INSTANTIATE_TEST_SUITE_P(
    Table, Commands,
    testing::Values(CommandCase{"none", {}, Activity::docked, false},
                    CommandCase{"start", {C::start}, Activity::cleaning, true},
                    CommandCase{"stop", {C::start, C::stop}, Activity::idle, true},
                    CommandCase{"pause", {C::start, C::pause}, Activity::paused, true},
                    CommandCase{"resume", {C::start, C::pause, C::start}, Activity::cleaning, true},
                    CommandCase{"restart", {C::start, C::stop, C::start}, Activity::cleaning, true},
                    // A wall robot has no way home: it stops where it is.
                    CommandCase{"noWayHome", {C::start, C::returnToBase}, Activity::idle, true},
                    // Until it first drives it knows it is where it was set down.
                    CommandCase{"powerOn", {C::powerOn}, Activity::docked, true},
                    CommandCase{"powerOnOff", {C::powerOn, C::powerOff}, Activity::docked, false},
                    CommandCase{"homeBeforeDriving", {C::returnToBase}, Activity::docked, false},
                    CommandCase{"powerOff", {C::start, C::powerOff}, Activity::idle, false},
                    CommandCase{"startWhenOn", {C::powerOn, C::start}, Activity::cleaning, true},
                    CommandCase{"pauseDocked", {C::pause}, Activity::docked, false},
                    CommandCase{
                        "pauseOff", {C::start, C::powerOff, C::pause}, Activity::idle, false},
                    CommandCase{"stopPaused", {C::start, C::pause, C::stop}, Activity::idle, true}),
    nameOf<CommandCase>);

// A robot without a map told to go home says why it cannot, and the next
// command's status no longer carries that.
TEST(RobotService, AWallOrBounceRobotSentHomeSaysItHasNoWayHome) {
    using Strategy = StrategyChoice::Strategy;
    for (const Strategy strategy : {Strategy::wall, Strategy::bounce}) {
        RobotFleet fleet;
        RobotService& robot =
            fleet.simulate("nowhere", MapParser::defaultRoom(), RobotDrive{strategy});
        robot.apply(RobotCommand::start);
        const RobotStatus sent = robot.apply(RobotCommand::returnToBase);
        EXPECT_EQ(sent.activity, Activity::idle);
        EXPECT_NE(sent.notice.find("no way home"), std::string::npos) << sent.notice;
        EXPECT_NE(sent.notice.find(StrategyChoice::name(strategy)), std::string::npos);
        EXPECT_EQ(robot.status().notice, sent.notice);
        EXPECT_EQ(robot.apply(RobotCommand::start).notice, "");
    }
}

TEST(RobotService, CleansOnAfterAPauseAndTellsItsListenerWhenItMoves) {
    RobotFleet fleet;
    RobotService& robot = fleet.simulate("resume", MapParser::defaultRoom());
    Listening listening(robot);
    robot.submit(RobotCommand::start);
    // Both are needed: a percentage shows that floor was cleaned, suction that the sweeper is
    // running now.
    const auto moved = [](const RobotStatus& status) {
        return status.cleanedPercent > 0 && status.suction > 0;
    };
    ASSERT_TRUE(listening.waitFor(moved, 10s));
    robot.submit(RobotCommand::pause);
    ASSERT_TRUE(listening.waitForActivity(Activity::paused, 5s));
    const RoomPicture paused = *robot.picture();
    robot.submit(RobotCommand::start);
    ASSERT_TRUE(listening.waitForActivity(Activity::cleaning, 5s));
    // The robot goes on from where it paused, and each step is told: a move
    // after this snapshot is followed by a call of the listener.
    const int callsBefore = listening.callCount();
    // Taken after the count. The other way round, a move told between the two would already be
    // counted, and the wait for a further call would depend on yet another move.
    const RoomPicture before = *robot.picture();
    const auto movedFrom = [&robot](const RoomPicture& then) {
        const RoomPicture now = *robot.picture();
        // The heading is compared too, since a turn on the spot leaves the position as it was.
        return now.robotX != then.robotX || now.robotY != then.robotY ||
               now.heading != then.heading;
    };
    EXPECT_TRUE(listening.waitFor([&](const RobotStatus&) { return movedFrom(paused); }, 10s));
    EXPECT_TRUE(listening.waitFor([&](const RobotStatus&) { return movedFrom(before); }, 10s));
    EXPECT_TRUE(listening.waitForCallsBeyond(callsBefore, 5s));
    EXPECT_TRUE(robot.finish(5s));
}

// Start powers a stopped robot off and on before it cleans; what the listener
// sees meanwhile must not pass through idle or docked, or a home-automation
// system shows a robot that finished between pause and resume.
TEST(RobotService, AStartAfterAPauseGoesStraightFromPausedToCleaning) {
    RobotFleet fleet;
    RobotService& robot = fleet.simulate("resume-told", MapParser::defaultRoom());
    robot.apply(RobotCommand::start);
    // The pause is over before the recording listener is set, so what the first start and the
    // pause told is not in the record.
    ASSERT_EQ(robot.apply(RobotCommand::pause).activity, Activity::paused);
    std::mutex mutex;
    std::vector<std::string> seen;
    robot.setListener([&] {
        // The status is read before the lock is taken, so this mutex is never held while the robot
        // is asked.
        const char* word = RobotStatus::word(robot.status().activity);
        const std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(word);
    });
    const RobotStatus resumed = robot.apply(RobotCommand::start);
    // Taken off before the record is read and long before the locals it refers to go out of scope.
    robot.setListener({});
    EXPECT_EQ(resumed.activity, Activity::cleaning);
    const std::lock_guard<std::mutex> lock(mutex);
    // With no call recorded the loop below would pass without checking anything.
    ASSERT_FALSE(seen.empty());
    for (const std::string& word : seen) {
        EXPECT_TRUE(word == "paused" || word == "cleaning") << word;
    }
}

TEST(RobotService, SubmitReturnsAtOnceAndApplyAfterTheQueuedCommands) {
    SlowRoom slow(300ms);
    RobotFleet fleet;
    RobotService& robot = fleet.connect("queue", slow.address());
    const auto before = Clock::now();
    robot.submit(RobotCommand::powerOn);
    robot.submit(RobotCommand::start);
    // One reply takes 300 ms, so a submit that waited for even one would overrun the 100 ms.
    EXPECT_LT(Clock::now() - before, 100ms);
    const RobotStatus status = robot.apply(RobotCommand::pause);
    // Paused proves the order: a pause that overtook the queued start would have found the robot
    // not cleaning and left it unpaused.
    EXPECT_EQ(status.activity, Activity::paused);
}

TEST(RobotService, ACommandForOneRobotNeverWaitsForAnotherWhoseSimulatorIsSilent) {
    SlowRoom mute(0ms);
    RobotFleet fleet;
    RobotService& stuck = fleet.connect("stuck", mute.address());
    // Silenced after the connect, because connecting to a simulator that does not answer throws.
    mute.simulator.setResponder(FakeSimulator::silent());
    stuck.submit(RobotCommand::start); // waits for its simulator, 2 s a request
    RobotService& other = fleet.simulate("other", MapParser::defaultRoom());
    const auto before = Clock::now();
    const RobotStatus status = other.apply(RobotCommand::start);
    // A request to the silent simulator takes 2 s to give up, so a command that had to queue
    // behind it could not be back within 500 ms.
    EXPECT_LT(Clock::now() - before, 500ms);
    EXPECT_EQ(status.activity, Activity::cleaning);
}

TEST(RobotService, ASimulatorThatStopsAnsweringPutsTheRobotInErrorWithinAboutThreeSeconds) {
    // Held by pointer so that the test can destroy the server while the robot still cleans.
    auto server = std::make_unique<UdpSimulatorServer>(
        std::make_shared<RoomSimulator>(MapParser::defaultRoom()), "127.0.0.1", 0);
    RobotFleet fleet;
    RobotService& robot =
        fleet.connect("killed", {"127.0.0.1", static_cast<std::uint16_t>(server->port())});
    Listening listening(robot);
    robot.submit(RobotCommand::start);
    ASSERT_TRUE(listening.waitForActivity(Activity::cleaning, 5s));
    const auto killed = Clock::now();
    server.reset();
    ASSERT_TRUE(listening.waitForActivity(Activity::error, 10s));
    const auto took = Clock::now() - killed;
    // The bounds lie around the 3 s the failure's text speaks of: a short gap must not count as
    // silence, and a dead simulator must not go unnoticed for long.
    EXPECT_GE(took, 2500ms);
    EXPECT_LE(took, 5s);
    EXPECT_FALSE(robot.status().failure.empty());
}

// Replies that are no answers, from the room simulator's socket once the
// robot cleans: garbage, or the right reply padded to a 60 kB datagram (which
// the client cuts at 255 bytes).
struct NonsenseCase {
    const char* name;
    std::string (*spoil)(std::string reply);
};

void PrintTo(const NonsenseCase& entry, std::ostream* out) {
    *out << entry.name;
}

class NonsenseReplies : public testing::TestWithParam<NonsenseCase> {};

TEST_P(NonsenseReplies, PutTheRobotInErrorAsSilenceDoesWithTheReasonInWords) {
    const auto room = std::make_shared<RoomSimulator>(MapParser::defaultRoom());
    FakeSimulator simulator(SlowRoom::answering(room, 0ms));
    RobotFleet fleet;
    RobotService& robot = fleet.connect("nonsense", {"127.0.0.1", simulator.port()});
    Listening listening(robot);
    robot.submit(RobotCommand::start);
    ASSERT_TRUE(listening.waitForActivity(Activity::cleaning, 5s));
    const auto spoil = GetParam().spoil;
    simulator.setResponder([room, spoil](const FakeSimulator::Datagram& datagram) {
        return std::vector<FakeSimulator::Reply>{{spoil(room->reply(datagram.payload) + "\n")}};
    });
    const auto spoilt = Clock::now();
    ASSERT_TRUE(listening.waitForActivity(Activity::error, 10s));
    const auto took = Clock::now() - spoilt;
    EXPECT_GE(took, 2500ms);
    EXPECT_LE(took, 5s);
    const RobotStatus status = robot.status();
    EXPECT_EQ(status.failureKind, RobotStatus::Failure::simulatorNonsense);
    EXPECT_FALSE(status.failure.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonsenseReplies,
                         testing::Values(NonsenseCase{"Garbage",
                                                      [](std::string) {
                                                          return std::string("\x7f\x01zq%");
                                                      }},
                                         NonsenseCase{"Huge",
                                                      [](std::string reply) {
                                                          reply.resize(60000, ' ');
                                                          return reply;
                                                      }}),
                         [](const testing::TestParamInfo<NonsenseCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RobotService, ASlowSimulatorIsNeverAnErrorAndIsNotPingedWhileTheRobotCleans) {
    RobotOutside outside(1500ms);
    outside.robot.submit(RobotCommand::start);
    ASSERT_TRUE(outside.listening.waitForActivity(Activity::cleaning, 20s));
    const std::vector<std::string> before = outside.simulator.commands();
    const auto pingsBefore = std::count(before.begin(), before.end(), "PING");
    EXPECT_FALSE(outside.listening.waitForActivity(Activity::error, 10s));
    const std::vector<std::string> seen = outside.simulator.commands();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "PING"), pingsBefore);
}

TEST(RobotService, TellsItsListenerOfACommandBeforeApplyReturns) {
    RobotFleet fleet;
    RobotService& robot = fleet.simulate("told", MapParser::defaultRoom());
    Listening listening(robot);
    robot.apply(RobotCommand::powerOn);
    // Read without waiting: the call must have come by the time apply() returned.
    EXPECT_GE(listening.callCount(), 1);
}

TEST(RobotService, ALinkThatLosesOneReplyInTenIsNoSilence) {
    const auto room = std::make_shared<RoomSimulator>(MapParser::defaultRoom());
    // Answers everything at first, so that the connect does not depend on the losses.
    FakeSimulator lossy(SlowRoom::answering(room, 0ms));
    RobotFleet fleet;
    RobotService& robot = fleet.connect("lossy", {"127.0.0.1", lossy.port()});
    // Every tenth request from each socket goes unanswered: a loss now and
    // then on every path, never two in a row on one (which would be 4 s of
    // silence on that path, and so depend on the other path's timing).
    auto seen = std::make_shared<std::map<std::uint16_t, int>>();
    lossy.setResponder([room, seen](const FakeSimulator::Datagram& datagram) {
        // Each sender port has its own count, starting from zero: requests 1 to 9 are answered,
        // the 10th is not, 11 to 19 are again. One count for all sockets could let several losses
        // fall on the same path.
        if (++(*seen)[ntohs(datagram.sender.sin_port)] % 10 == 0) {
            return std::vector<FakeSimulator::Reply>{};
        }
        return std::vector<FakeSimulator::Reply>{{room->reply(datagram.payload) + "\n"}};
    });
    Listening listening(robot);
    robot.submit(RobotCommand::start);
    ASSERT_TRUE(listening.waitForActivity(Activity::cleaning, 20s));
    EXPECT_FALSE(listening.waitForActivity(Activity::error, 15s));
}

// Looks from the newest datagram back, so pings and readings sent after the last drive command do
// not hide it. Empty when no drive command was recorded.
std::string lastDriveCommand(const SlowRoom& simulator) {
    const std::vector<std::string> seen = simulator.commands();
    const auto last = std::find_if(seen.rbegin(), seen.rend(), isDriveCommand);
    return last == seen.rend() ? std::string() : *last;
}

struct EndCase {
    const char* name;
    std::chrono::milliseconds delay;
    bool destroyed; // or finished with no time for the loop to come to rest
};

void PrintTo(const EndCase& entry, std::ostream* out) {
    *out << entry.name;
}

class RobotEnds : public testing::TestWithParam<EndCase> {};

// Once finish() has returned the simulator's last drive command is STOP, and
// stays so: a loop still under way moves the robot no more.
TEST_P(RobotEnds, LeaveSTOPAsTheLastDriveCommand) {
    // Outside the inner block, so that its record can still be read once the fleet and its robot
    // are gone.
    SlowRoom simulator(GetParam().delay);
    {
        RobotFleet fleet;
        RobotService& robot = fleet.connect("ending", simulator.address());
        Listening listening(robot);
        robot.submit(RobotCommand::start);
        // Waits for the simulator's record and not for the status, so that the end comes when the
        // robot has really been sent forward.
        ASSERT_TRUE(listening.waitFor(
            [&](const RobotStatus&) { return lastDriveCommand(simulator) == "MOVE_FORWARD"; },
            20s));
        if (!GetParam().destroyed) {
            // With no time to come to rest the result may be either; what counts is the STOP on
            // record.
            static_cast<void>(robot.finish(0ms));
            EXPECT_EQ(lastDriveCommand(simulator), "STOP");
        }
    }
    // In the destroyed cases this shows that the destructor stops the robot. In the finished ones
    // it shows that nothing drove it on after finish().
    EXPECT_EQ(lastDriveCommand(simulator), "STOP");
}

INSTANTIATE_TEST_SUITE_P(Table, RobotEnds,
                         testing::Values(EndCase{"Finished", 0ms, false},
                                         EndCase{"Destroyed", 0ms, true},
                                         EndCase{"SlowAndFinished", 1000ms, false},
                                         EndCase{"SlowAndDestroyed", 1000ms, true}),
                         nameOf<EndCase>);

TEST(RobotService, AnExternalSimulatorsRoomIsReadAndCleaned) {
    const UdpSimulatorServer server(std::make_shared<RoomSimulator>(MapParser::defaultRoom()),
                                    "127.0.0.1", 0);
    RobotFleet fleet;
    RobotService& robot =
        fleet.connect("external", {"127.0.0.1", static_cast<std::uint16_t>(server.port())});
    Listening listening(robot);
    ASSERT_TRUE(
        listening.waitFor([&](const RobotStatus&) { return robot.picture().has_value(); }, 5s));
    EXPECT_EQ(robot.picture()->width, 16);
    robot.submit(RobotCommand::start);
    EXPECT_TRUE(listening.waitFor(
        [](const RobotStatus& status) { return status.cleanedPercent > 0; }, 15s));
    EXPECT_TRUE(robot.finish(5s));
    EXPECT_EQ(robot.status().activity, Activity::idle);
    EXPECT_FALSE(robot.status().on);
}

TEST(RobotService, RefusesASimulatorThatDoesNotAnswerOrIsNoNumericAddress) {
    RobotFleet fleet;
    // Nothing listens on that port, so the connect fails at once or by silence and is told as a
    // runtime error; a host name is refused as an argument instead.
    EXPECT_THROW(fleet.connect("mute", {"127.0.0.1", FakeSimulator::closedPort()}),
                 std::runtime_error);
    EXPECT_THROW(fleet.connect("named", {"localhost", 9000}), std::invalid_argument);
    // A connect that throws leaves no half-built robot in the fleet.
    EXPECT_EQ(fleet.size(), 0U);
}

// A simulator known dead holds no command: each is answered within 3 s with
// the error, and the robot obeys again once the simulator answers again.
TEST(RobotService, CommandsWhileTheSimulatorIsSilentAreAnsweredAtOnceWithTheError) {
    RobotOutside outside;
    ASSERT_EQ(outside.robot.apply(RobotCommand::start).activity, Activity::cleaning);
    outside.simulator.simulator.setResponder(FakeSimulator::silent());
    ASSERT_TRUE(outside.listening.waitForActivity(Activity::error, 10s));
    for (const RobotCommand command :
         {RobotCommand::stop, RobotCommand::start, RobotCommand::pause, RobotCommand::powerOff}) {
        const auto sent = Clock::now();
        const RobotStatus status = outside.robot.apply(command);
        EXPECT_LE(Clock::now() - sent, 3s) << commandWord(command);
        EXPECT_EQ(status.activity, Activity::error) << commandWord(command);
    }
    outside.simulator.simulator.setResponder(SlowRoom::answering(outside.simulator.room, 0ms));
    ASSERT_TRUE(outside.listening.waitFor(
        [](const RobotStatus& status) { return status.activity != Activity::error; }, 10s));
    EXPECT_EQ(outside.robot.apply(RobotCommand::start).activity, Activity::cleaning);
    EXPECT_TRUE(outside.listening.waitFor(
        [&](const RobotStatus&) { return outside.robot.picture()->sweeping; }, 10s));
}

// Finishing a robot whose simulator is known silent takes one STOP on a
// socket of its own, not the time-outs of the exchanges under way. Whether the
// loop is at rest when finish() returns is a race: with every exchange given
// up at once, the loop may wind down within no time at all. Either way it
// comes to rest, and a second finish() sends no second STOP.
TEST(RobotService, FinishesARobotWhoseSimulatorIsSilentWithOneStopAttempt) {
    RobotOutside outside;
    outside.robot.submit(RobotCommand::start);
    ASSERT_TRUE(outside.listening.waitFor(
        [&](const RobotStatus&) { return lastDriveCommand(outside.simulator) == "MOVE_FORWARD"; },
        10s));
    outside.simulator.simulator.setResponder(FakeSimulator::silent());
    ASSERT_TRUE(outside.listening.waitForActivity(Activity::error, 10s));
    const std::size_t before = outside.simulator.commands().size();
    const auto finishing = Clock::now();
    static_cast<void>(outside.robot.finish(0ms));
    EXPECT_LE(Clock::now() - finishing, 3s);
    EXPECT_TRUE(outside.robot.finish(10s));
    // None at all when the last drive command let through was a STOP still
    // under way when the simulator fell silent.
    const std::vector<std::string> seen = outside.simulator.commands();
    EXPECT_LE(std::count(seen.begin() + static_cast<std::ptrdiff_t>(before), seen.end(), "STOP"),
              1);
    EXPECT_EQ(lastDriveCommand(outside.simulator), "STOP");
}

// What every end of cleaning leaves of the suction, once the robot's loop
// has wound down.
struct SuctionCase {
    const char* name;
    RobotCommand command;
    Activity activity;
};

void PrintTo(const SuctionCase& entry, std::ostream* out) {
    *out << entry.name;
}

class SuctionAfter : public RobotTable<SuctionCase> {};

TEST_P(SuctionAfter, IsZeroOnceTheSweeperIsOff) {
    Listening listening(robot);
    robot.submit(RobotCommand::start);
    ASSERT_TRUE(
        listening.waitFor([](const RobotStatus& status) { return status.suction > 0; }, 10s));
    robot.submit(GetParam().command);
    EXPECT_TRUE(listening.waitFor(
        [&](const RobotStatus& status) {
            return status.activity == GetParam().activity && status.suction == 0 &&
                   !robot.picture()->sweeping;
        },
        10s))
        << "suction " << robot.status().suction;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SuctionAfter,
    testing::Values(SuctionCase{"Stop", RobotCommand::stop, Activity::idle},
                    SuctionCase{"Pause", RobotCommand::pause, Activity::paused},
                    SuctionCase{"PowerOff", RobotCommand::powerOff, Activity::idle},
                    SuctionCase{"ReturnToBase", RobotCommand::returnToBase, Activity::idle}),
    nameOf<SuctionCase>);

// Boxed in on all four sides, the robot stops by itself in its first
// iteration, after the start was told: the listener hears of that too.
TEST(RobotService, TellsItsListenerWhenTheRobotStopsByItself) {
    RobotFleet fleet;
    // A single free cell with the robot on it and walls all round, so there is nowhere to turn.
    RobotService& robot = fleet.simulate("boxed", MapParser::parse("###\n#^#\n###\n", "boxed"));
    std::mutex mutex;
    std::condition_variable told;
    // Every activity told is kept, so an idle that lasts only a moment is still found.
    std::vector<Activity> heard;
    robot.setListener([&] {
        const Activity activity = robot.status().activity;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            heard.push_back(activity);
        }
        told.notify_all();
    });
    robot.submit(RobotCommand::start);
    std::unique_lock<std::mutex> lock(mutex);
    const bool idleHeard = told.wait_for(lock, 5s, [&] {
        return std::find(heard.begin(), heard.end(), Activity::idle) != heard.end();
    });
    // Released so that a listener call still waiting for this mutex can end before the listener is
    // taken off.
    lock.unlock();
    robot.setListener({});
    EXPECT_TRUE(idleHeard);
    EXPECT_EQ(robot.status().activity, Activity::idle);
}

TEST(RobotService, NamesItsStrategyAndOnlyTheMapStrategyHasAMapOfItsOwn) {
    using Strategy = StrategyChoice::Strategy;
    for (const Strategy strategy : {Strategy::wall, Strategy::bounce, Strategy::map}) {
        // A fleet of its own for each strategy, so the name can be used again and no robot carries
        // over.
        RobotFleet fleet;
        RobotService& robot =
            fleet.simulate("named", MapParser::defaultRoom(), RobotDrive{strategy});
        EXPECT_EQ(robot.status().strategy, StrategyChoice::name(strategy));
        EXPECT_EQ(robot.ownMapPicture().has_value(), strategy == Strategy::map);
    }
}

// Thirteen free cells, the robot's own included: four, five and four in the three inner rows. The
// wall in column 3 opens in the middle row alone, so the left side is reached through that gap.
// Counted from zero, the robot starts at column 4, row 3.
const char* const fourRooms = "#######\n"
                              "#..#..#\n"
                              "#.....#\n"
                              "#..#^.#\n"
                              "#######\n";

TEST(RobotService, WithItsOwnMapTheRobotCleansEveryCellAndDocksAtItsStart) {
    RobotFleet fleet;
    RobotService& robot = fleet.simulate(
        "home", MapParser::parse(fourRooms, "rooms"),
        RobotDrive{StrategyChoice::Strategy::map, std::make_shared<SimulatedClock>()});
    // On simulated time the whole run may take milliseconds; its listener
    // hears of the end all the same.
    std::mutex mutex;
    std::condition_variable told;
    bool dockedTold = false;
    robot.setListener([&] {
        const RobotStatus status = robot.status();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Once true it stays true, whatever is told afterwards. A robot not yet started is
            // docked too, but off, so `on` tells the end of the run from its beginning.
            dockedTold = dockedTold || (status.activity == Activity::docked && status.on);
        }
        told.notify_all();
    });
    robot.apply(RobotCommand::start);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(told.wait_for(lock, 10s, [&] { return dockedTold; }))
            << RobotStatus::word(robot.status().activity);
    }
    robot.setListener({});
    const RoomPicture room = *robot.picture();
    EXPECT_EQ(room.cleanedCells(), room.freeCells());
    // Column 4, row 3: where the caret stands in the map text.
    EXPECT_EQ(room.robotX, 4);
    EXPECT_EQ(room.robotY, 3);
    EXPECT_TRUE(robot.status().on) << "docked where it started, not switched off";
    const RoomPicture own = *robot.ownMapPicture();
    // The robot's own map must agree with the real room: as many cells cleaned in the one as are
    // free in the other.
    EXPECT_EQ(own.cleanedCells(), room.freeCells());
}

struct ReturnCase {
    const char* name;
    std::optional<RobotCommand> first; // what ends the cleaning away from the dock
    bool onAfterFirst;
};

void PrintTo(const ReturnCase& entry, std::ostream* out) {
    *out << entry.name;
}

class ReturnToBase : public testing::TestWithParam<ReturnCase> {};

// On the real clock, so that the return comes while most of the room is left.
TEST_P(ReturnToBase, DrivesAMapRobotBackToItsStartWhereItDocks) {
    const Room living = MapParser::defaultRoom();
    const Room::Position start = living.robot();
    RobotFleet fleet;
    RobotService& robot = fleet.simulate("back", living, RobotDrive{StrategyChoice::Strategy::map});
    Listening listening(robot);
    robot.submit(RobotCommand::start);
    const auto away = [&robot, start](const RobotStatus&) {
        const auto room = robot.picture();
        return room && std::abs(room->robotX - start.x) + std::abs(room->robotY - start.y) >= 2;
    };
    ASSERT_TRUE(listening.waitFor(away, 30s));
    if (GetParam().first) {
        // Away from its dock a robot at rest is idle, not docked, on or off.
        const RobotStatus atRest = robot.apply(*GetParam().first);
        EXPECT_EQ(atRest.activity, Activity::idle);
        EXPECT_EQ(atRest.on, GetParam().onAfterFirst);
    }
    robot.submit(RobotCommand::returnToBase);
    ASSERT_TRUE(listening.waitForActivity(Activity::returning, 10s))
        << RobotStatus::word(robot.status().activity);
    ASSERT_TRUE(listening.waitForActivity(Activity::docked, 60s))
        << RobotStatus::word(robot.status().activity);
    const RoomPicture room = *robot.picture();
    EXPECT_EQ(room.robotX, start.x);
    EXPECT_EQ(room.robotY, start.y);
    EXPECT_LT(room.cleanedCells(), room.freeCells()) << "it went home before it was done";
    EXPECT_TRUE(robot.status().on);
    EXPECT_EQ(robot.apply(RobotCommand::start).activity, Activity::cleaning) << "and cleans again";
}

INSTANTIATE_TEST_SUITE_P(Map, ReturnToBase,
                         testing::Values(ReturnCase{"WhileCleaning", {}, true},
                                         ReturnCase{"AfterAStop", RobotCommand::stop, true},
                                         ReturnCase{"AfterAPowerOff", RobotCommand::powerOff,
                                                    false}),
                         nameOf<ReturnCase>);

// The final look at an external simulator's room is a read of its own, on a
// client of its own, that asks again for an answer lost: here the ways heard
// before (the robot's own, the room reader's) are answered with empty lines,
// and a new way's first answer is an empty line too.
TEST(RobotService, TheFinalRoomIsReadAnewAndALostAnswerIsAskedForAgain) {
    SlowRoom simulator(0ms);
    // The sender ports heard before and after the switch. The responder and the test share it, so
    // every access takes its mutex.
    struct Ways {
        std::mutex mutex;
        bool switched = false;
        std::set<std::uint16_t> before;
        std::set<std::uint16_t> after;
    };
    auto ways = std::make_shared<Ways>();
    simulator.simulator.setResponder([room = simulator.room, ways](const auto& datagram) {
        const std::lock_guard<std::mutex> lock(ways->mutex);
        const std::uint16_t port = ntohs(datagram.sender.sin_port);
        // Say port 5000 was heard before the switch and 6000 was not. Afterwards 5000 gets an
        // empty line every time, while 6000 gets one for its first request, when the insert is
        // new, and the room's answer from its second on.
        if (!ways->switched) {
            ways->before.insert(port);
        } else if (ways->before.count(port) != 0 || ways->after.insert(port).second) {
            return std::vector<FakeSimulator::Reply>{{"\n"}};
        }
        return std::vector<FakeSimulator::Reply>{{room->reply(datagram.payload) + "\n"}};
    });
    RobotFleet fleet;
    RobotService& robot = fleet.connect("final", simulator.address());
    Listening listening(robot);
    ASSERT_TRUE(
        listening.waitFor([&](const RobotStatus&) { return robot.picture().has_value(); }, 5s));
    const Heading before = robot.picture()->heading;
    {
        // The turn and the switch happen under one lock. A datagram answered between them could
        // show an old way the new heading, and the last check would fail.
        const std::lock_guard<std::mutex> lock(ways->mutex);
        // Turns the robot directly in the simulator, so the service can learn of it only by
        // reading the room again.
        simulator.room->reply("ROTATE_LEFT");
        ways->switched = true;
    }
    const std::optional<RoomPicture> final = robot.finalPicture();
    ASSERT_TRUE(final.has_value());
    EXPECT_NE(final->heading, before);
    EXPECT_EQ(final->heading, simulator.room->picture().heading);
    // The earlier picture is still the one on show: the new heading came by the final read alone.
    EXPECT_EQ(robot.picture()->heading, before) << "the room reader was answered";
}

// ---------------------------------------------------------------------------

// A clock whose pauses fail: the cleaning loop ends with the exception in its
// first pause, as it would for a failing device. Its waits are the real ones.
class FailingClock : public RealClock {
public:
    void sleepFor(std::chrono::milliseconds /*duration*/) override { fail(); }
    // Waits with a wake-up fail too, so the loop cannot get past its first pause by using the
    // other overload.
    bool sleepFor(std::unique_lock<std::mutex>& /*lock*/, std::condition_variable& /*wake*/,
                  std::chrono::milliseconds /*duration*/,
                  const std::function<bool()>& /*woken*/) override {
        // No return is needed after this, since fail() never returns.
        fail();
    }

private:
    [[noreturn]] static void fail() { throw std::runtime_error("the wheel sensor broke"); }
};

// While it lives, every thread the process starts is refused: its default
// stack is larger than any address space.
class RefusedThreads {
public:
    // Changes the default for the whole process: it strikes any thread created without attributes
    // of its own, so keep the object's life as short as the one step under test.
    RefusedThreads() {
        EXPECT_EQ(::pthread_getattr_default_np(&before), 0);
        pthread_attr_t huge;
        EXPECT_EQ(::pthread_attr_init(&huge), 0);
        // 64 TiB. The one is a size_t because the shift would overflow an int.
        EXPECT_EQ(::pthread_attr_setstacksize(&huge, std::size_t{1} << 46U), 0);
        EXPECT_EQ(::pthread_setattr_default_np(&huge), 0);
        ::pthread_attr_destroy(&huge);
    }
    ~RefusedThreads() {
        ::pthread_setattr_default_np(&before);
        ::pthread_attr_destroy(&before);
    }
    RefusedThreads(const RefusedThreads&) = delete;
    RefusedThreads& operator=(const RefusedThreads&) = delete;

private:
    // The defaults as they were, put back by the destructor.
    pthread_attr_t before{};
};

RobotStatus healthy() {
    RobotFleet fleet;
    RobotService& robot = fleet.simulate("fine", MapParser::defaultRoom());
    // The status is returned by value and outlives the fleet, which ends here.
    return robot.apply(RobotCommand::start);
}

RobotStatus silentSimulator() {
    RobotOutside outside;
    outside.robot.apply(RobotCommand::start);
    outside.simulator.simulator.setResponder(FakeSimulator::silent());
    EXPECT_TRUE(outside.listening.waitForActivity(Activity::error, 10s));
    return outside.robot.status();
}

RobotStatus failedDevice() {
    RobotFleet fleet;
    RobotService& robot = fleet.simulate(
        "broken", MapParser::defaultRoom(),
        RobotDrive{StrategyChoice::Strategy::wall, std::make_shared<FailingClock>()});
    Listening listening(robot);
    // The start itself can succeed, as the clock throws in the loop's first pause; the error is
    // therefore waited for and not read from this result.
    robot.apply(RobotCommand::start);
    EXPECT_TRUE(listening.waitForActivity(Activity::error, 10s));
    return robot.status();
}

// The command's worker is there already, idle: only the cleaning loop's
// thread is refused.
RobotStatus failedCommand() {
    RobotFleet fleet;
    RobotService& robot = fleet.simulate("refused", MapParser::defaultRoom());
    robot.apply(RobotCommand::powerOn);
    // Declared after the fleet and so destroyed before it: by the time the fleet winds down,
    // threads can be started again.
    const RefusedThreads refused;
    return robot.apply(RobotCommand::start);
}

// A simulator whose readings, after the first, disagree with what the first
// showed, while no motion moves the robot: the map robot ends its run lost.
RobotStatus lostRobot() {
    SlowRoom simulator(0ms);
    auto readings = std::make_shared<std::atomic<int>>(0);
    simulator.simulator.setResponder([room = simulator.room, readings](const auto& datagram) {
        const std::string command = datagram.payload.substr(0, datagram.payload.find('\n'));
        const std::size_t blank = command.find(' ');
        std::string reply = room->reply(datagram.payload);
        if (command == "FIND_OBSTACLE") {
            reply = ++*readings == 1 ? "OBSTACLE 1 0 1 0" : "OBSTACLE 0 1 0 1";
        } else if (blank != std::string::npos && command.rfind("ROW", 0) != 0) {
            reply = "BLOCKED " + command.substr(blank + 1);
        }
        return std::vector<FakeSimulator::Reply>{{reply + "\n"}};
    });
    RobotFleet fleet;
    RobotService& robot =
        fleet.connect("lost", simulator.address(), RobotDrive{StrategyChoice::Strategy::map});
    Listening listening(robot);
    robot.apply(RobotCommand::start);
    EXPECT_TRUE(listening.waitForActivity(Activity::error, 10s));
    return robot.status();
}

struct FailureCase {
    const char* name;
    // A function and not a status, so that the robots run inside the test and not while the table
    // is being registered.
    RobotStatus (*produce)();
    RobotStatus::Failure kind;
    const char* text; // how the failure's text begins
};

void PrintTo(const FailureCase& entry, std::ostream* out) {
    *out << entry.name;
}

class Failures : public testing::TestWithParam<FailureCase> {};

TEST_P(Failures, HaveTheirKindAndTheTextThatTellsWhy) {
    const RobotStatus status = GetParam().produce();
    EXPECT_EQ(static_cast<int>(status.failureKind), static_cast<int>(GetParam().kind));
    // A search that may match at position 0 alone, so the text can go on with details that vary.
    // An empty text matches every failure, which is why the next check asks for emptiness as well.
    EXPECT_EQ(status.failure.rfind(GetParam().text, 0), 0U) << status.failure;
    EXPECT_EQ(status.failure.empty(), GetParam().kind == RobotStatus::Failure::none);
    // The activity is error exactly when there is a failure; neither may come without the other.
    EXPECT_EQ(status.activity == Activity::error, GetParam().kind != RobotStatus::Failure::none)
        << RobotStatus::word(status.activity);
}

using F = RobotStatus::Failure;
INSTANTIATE_TEST_SUITE_P(
    Table, Failures,
    testing::Values(FailureCase{"None", healthy, F::none, ""},
                    FailureCase{"SimulatorSilent", silentSimulator, F::simulatorSilent,
                                "the simulator has not answered for 3 s"},
                    FailureCase{"DeviceFailed", failedDevice, F::deviceFailed,
                                "the wheel sensor broke"},
                    FailureCase{"CommandFailed", failedCommand, F::commandFailed, "start failed: "},
                    FailureCase{"Lost", lostRobot, F::lost, "lost: "}),
    nameOf<FailureCase>);

} // namespace
