#include "DemoRun.h"

#include "CompletionSignal.h"
#include "DemoDisplay.h"
#include "DemoOptions.h"
#include "MapParser.h"
#include "PictureFile.h"
#include "RobotFleet.h"
#include "RoomSimulator.h"
#include "TerminationSignals.h"
#include "UdpSimulatorServer.h"
#include "UsageError.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A folder of its own for each test, removed with everything in it.
class TemporaryFolder final {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rvc-demo-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp() failed");
        }
        path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    TemporaryFolder(TemporaryFolder&&) = delete;
    TemporaryFolder& operator=(TemporaryFolder&&) = delete;

    std::string file(const std::string& name) const { return (path / name).string(); }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    }

    std::filesystem::path path;
};

std::string contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool isWholePicture(const std::string& document) {
    static const std::regex whole("^<svg [^]*</svg>\n$");
    return std::regex_match(document, whole);
}

TEST(PictureFile, EachWriteReplacesThePictureWholeAndLeavesNothingBeside) {
    const TemporaryFolder folder;
    const std::string path = folder.file("room.svg");
    {
        std::ofstream old(path);
        old << "old picture";
    }
    PictureFile picture(path);
    picture.write("first");
    picture.write("second");
    EXPECT_EQ(contentsOf(path), "second");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"room.svg"});
}

std::string fifoWithoutReader(const TemporaryFolder& folder) {
    const std::string path = folder.file("picture.fifo");
    if (::mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo() failed");
    }
    return path;
}

struct UnwritablePicture {
    const char* what;
    std::string (*path)(const TemporaryFolder& folder);
    bool failsAtOnce; // false: only the first write fails
};

void PrintTo(const UnwritablePicture& unwritable, std::ostream* out) {
    *out << unwritable.what;
}

class PictureFileFailure : public ::testing::TestWithParam<UnwritablePicture> {};

TEST_P(PictureFileFailure, SaysWhichPathCannotBeWritten) {
    const UnwritablePicture& unwritable = GetParam();
    const TemporaryFolder folder;
    const std::string path = unwritable.path(folder);
    const std::string message = "cannot write the picture to '" + path + "'";
    try {
        PictureFile picture(path);
        ASSERT_FALSE(unwritable.failsAtOnce) << "no failure at once";
        picture.write("<svg/>");
        FAIL() << "the write did not fail";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PictureFileFailure,
    ::testing::Values(
        UnwritablePicture{
            "NoSuchFolder",
            [](const TemporaryFolder&) { return std::string("/nonexistent/room.svg"); }, true},
        UnwritablePicture{"FifoWithoutReader", fifoWithoutReader, true},
        UnwritablePicture{"FullDevice",
                          [](const TemporaryFolder&) { return std::string("/dev/full"); }, false}),
    [](const ::testing::TestParamInfo<UnwritablePicture>& info) { return info.param.what; });

// The demo with these options, shown plain; the run's exit status.
int runDemo(const DemoOptions& options) {
    TerminationSignals signals;
    std::ostringstream screen;
    std::ostringstream messages;
    DemoDisplay display(screen, messages);
    return DemoRun(options, signals, display, screen).run();
}

// What a viewer that reloads the picture whenever it is replaced reads.
struct Reload {
    std::string document;
    bool duringTheRun = false;
};

TEST(DemoRun, KeepsThePictureWholeAndUpToDateWhileTheRobotCleans) {
    const TemporaryFolder folder;
    DemoOptions options;
    options.seconds = 4;
    options.svgFile = folder.file("room.svg");
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.path.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);

    std::atomic<bool> ended{false};
    std::atomic<int> status{-1};
    std::thread run([&] {
        status = runDemo(options);
        ended = true;
    });
    std::vector<Reload> reloads;
    const auto deadline = Clock::now() + 60s;
    while (!ended && Clock::now() < deadline) {
        pollfd ready{watch, POLLIN, 0};
        if (::poll(&ready, 1, 100) != 1) {
            continue;
        }
        alignas(inotify_event) char events[4096];
        const ssize_t length = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if ((event->mask & IN_MOVED_TO) != 0 && std::string(event->name) == "room.svg") {
                reloads.push_back({contentsOf(options.svgFile), !ended});
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    run.join();
    ::close(watch);

    EXPECT_EQ(status, 0);
    int duringTheRun = 0;
    for (const Reload& reload : reloads) {
        EXPECT_TRUE(isWholePicture(reload.document)) << reload.document;
        duringTheRun += reload.duringTheRun ? 1 : 0;
    }
    // Once a second at most while the robot cleans, and only when the room
    // changed, then the final room.
    EXPECT_GE(duringTheRun, 2);
    EXPECT_LE(reloads.size(), static_cast<std::size_t>(options.seconds) + 1);
    for (std::size_t i = 1; i < reloads.size(); ++i) {
        EXPECT_NE(reloads[i].document, reloads[i - 1].document) << "rewritten unchanged";
    }
    EXPECT_TRUE(isWholePicture(contentsOf(options.svgFile)));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"room.svg"});
}

// Tells when the robot on the corridor "#.^.#" backs off: having reached
// the west end, it stands one cell east again, still facing west. Fed by the
// service's listener, one call at a time.
class BackOffSpotter final {
public:
    void seen(const std::optional<RoomPicture>& room) {
        if (!room || room->heading != Heading::west) {
            return;
        }
        atWestEnd = atWestEnd || room->robotX == 1;
        if (atWestEnd && room->robotX == 2) {
            backedOff.raise();
        }
    }

    CompletionSignal backedOff;

private:
    bool atWestEnd = false;
};

// On this room the robot turns west, meets the wall and backs off in every
// iteration: a power-off just as a back-off starts meets the longest rest of
// a loop whose simulator answers.
TEST(DemoRun, RestBoundCoversAPowerOffJustAsTheRobotBacksOff) {
    RobotFleet fleet;
    RobotService& robot = fleet.simulate("corridor", MapParser::parse("#.^.#\n", "corridor"));
    BackOffSpotter spotter;
    robot.setListener([&] { spotter.seen(robot.picture()); });
    robot.apply(RobotCommand::start);
    ASSERT_TRUE(spotter.backedOff.waitFor(10s));
    const auto powerOff = Clock::now();
    robot.apply(RobotCommand::powerOff);
    ASSERT_TRUE(robot.finish(DemoRun::restBound));
    const auto rest = Clock::now() - powerOff;
    robot.setListener({});
    RecordProperty(
        "rest_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(rest).count()));
    // The back-off and the sleep make up most of the rest; the bound leaves
    // its margin beyond them.
    EXPECT_GE(rest, 2500ms);
    EXPECT_LE(rest + 1s, DemoRun::restBound);
}

} // namespace

namespace {

struct ShownRun {
    int status = -1;
    std::string screen;
};

ShownRun runShown(const DemoOptions& options) {
    TerminationSignals signals;
    std::ostringstream screen;
    std::ostringstream messages;
    DemoDisplay display(screen, messages);
    const int status = DemoRun(options, signals, display, screen).run();
    return {status, screen.str()};
}

TEST(DemoRun, OnSimulatedTimeTheSecondsPassAsFastAsTheExchangesGo) {
    DemoOptions options;
    options.seconds = 1800;
    options.simulatedTime = true;
    options.strategy = StrategyChoice::Strategy::bounce;
    options.mapFile = RVC_MAPS_DIR "/island.txt";
    const auto began = Clock::now();
    const ShownRun run = runShown(options);
    // Half an hour of cleaning; on the wall clock it would take that long.
    EXPECT_LT(Clock::now() - began, 120s);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.screen.find("rvc-demo: done, 1800 s of 1800 (simulator in-process, simulated "
                              "time)"),
              std::string::npos)
        << run.screen;
    EXPECT_EQ(run.screen.find("its own map"), std::string::npos) << "only the map strategy has one";
}

// The room's simulator on a port of its own, counting the forward moves.
class CountingSimulator : public AbstractCommandHandler {
public:
    explicit CountingSimulator(const std::string& map)
        : simulator(std::make_shared<RoomSimulator>(MapParser::parse(map, "test room"))) {}

    std::string reply(const std::string& datagram) override {
        const std::string command = datagram.substr(0, datagram.find_first_of(" \n"));
        if (command == "MOVE_FORWARD") {
            ++forwardMoves;
        }
        if (command.rfind("MOVE_", 0) == 0 || command.rfind("ROTATE_", 0) == 0 ||
            command == "STOP") {
            const std::lock_guard<std::mutex> lock(mutex);
            motions.push_back(command);
        }
        return simulator->reply(datagram);
    }

    // The drive commands after the first MOVE_BACKWARD.
    std::vector<std::string> motionsAfterTheBackOff() const {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto backOff = std::find(motions.begin(), motions.end(), "MOVE_BACKWARD");
        return backOff == motions.end() ? motions
                                        : std::vector<std::string>(backOff + 1, motions.end());
    }

    std::atomic<int> forwardMoves{0};

private:
    std::shared_ptr<RoomSimulator> simulator;
    mutable std::mutex mutex;
    std::vector<std::string> motions;
};

// A corridor up from the start, longer than any run here: each iteration is
// one forward move and a one-second pause, and the pause after the last one
// lands exactly on the end, where the run must stop, not take one more step.
class DemoOnSimulatedTime : public ::testing::TestWithParam<int> {};

TEST_P(DemoOnSimulatedTime, MakesExactlyAsManyIterationsAsItHasSeconds) {
    std::string map = "#.#\n";
    for (int row = 0; row < 40; ++row) {
        map += "#.#\n";
    }
    map += "#^#\n###\n";
    auto counting = std::make_shared<CountingSimulator>(map);
    const UdpSimulatorServer server(counting, "127.0.0.1", 0);
    DemoOptions options;
    options.seconds = GetParam();
    options.simulatedTime = true;
    options.simulator = DemoOptions::Address{"127.0.0.1", server.port()};
    const ShownRun run = runShown(options);
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(counting->forwardMoves, options.seconds);
    const std::string seconds = std::to_string(options.seconds);
    EXPECT_NE(run.screen.find("done, " + seconds + " s of " + seconds), std::string::npos)
        << run.screen;
}

// The robot in a dead end backs off for 2 s: with a run of 2 s, the back-off
// ends exactly at the end, and the turn and the move after it would be made
// at the end's time. The run halts there instead: nothing but STOP follows.
TEST(DemoOnSimulatedTime, ABackOffThatReachesTheEndIsTheLastMotion) {
    auto counting = std::make_shared<CountingSimulator>("###\n#^#\n#.#\n###\n");
    const UdpSimulatorServer server(counting, "127.0.0.1", 0);
    DemoOptions options;
    options.seconds = 2;
    options.simulatedTime = true;
    options.simulator = DemoOptions::Address{"127.0.0.1", server.port()};
    const ShownRun run = runShown(options);
    EXPECT_EQ(run.status, 0) << run.screen;
    const std::vector<std::string> after = counting->motionsAfterTheBackOff();
    ASSERT_FALSE(after.empty()) << "no back-off, or no STOP after it";
    EXPECT_EQ(std::count(after.begin(), after.end(), "STOP"),
              static_cast<std::ptrdiff_t>(after.size()))
        << ::testing::PrintToString(after);
    EXPECT_NE(run.screen.find("done, 2 s of 2"), std::string::npos) << run.screen;
}

INSTANTIATE_TEST_SUITE_P(Seconds, DemoOnSimulatedTime, ::testing::Values(1, 3, 12),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "s";
                         });

TEST(DemoRun, WithTheMapStrategyTheRobotCleansTheRoomStopsByItselfAndItsMapShowsBeside) {
    DemoOptions options;
    options.seconds = 3600;
    options.simulatedTime = true;
    options.strategy = StrategyChoice::Strategy::map;
    const ShownRun run = runShown(options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen.find("3600 s of 3600"), std::string::npos) << "it ends by itself";
    const std::regex roomThenOwnMap(
        "cleaned 84 of 84 free cells \\(100%\\) +its own map: cleaned 84 of 84 free cells "
        "\\(100%\\)\n");
    EXPECT_TRUE(std::regex_search(run.screen, roomThenOwnMap)) << run.screen;
    EXPECT_NE(run.screen.find("its own map: # wall  . floor  o cleaned  ? unknown"),
              std::string::npos)
        << run.screen;
}

// Two rooms joined by a doorway, the robot in the left one.
constexpr const char* twoRooms = "#############\n"
                                 "#.....#.....#\n"
                                 "#.....#.....#\n"
                                 "#..^........#\n"
                                 "#.....#.....#\n"
                                 "#############\n";

// A map run to its end, keeping its map and rooms in `state`.
ShownRun mapRunKeptIn(const TemporaryFolder& folder, std::vector<int> rooms = {}) {
    DemoOptions options;
    options.seconds = 3600;
    options.simulatedTime = true;
    options.strategy = StrategyChoice::Strategy::map;
    options.mapFile = folder.file("two-rooms.txt");
    options.stateFolder = folder.file("state");
    options.rooms = std::move(rooms);
    return runShown(options);
}

// The rooms of the map kept are cleaned as asked; the end tells each room's
// share and what was left, and the own map labels the rooms by id.
TEST(DemoRun, CleansTheRoomsAskedForAndTellsWhatItCleanedAndLeft) {
    const TemporaryFolder folder;
    std::ofstream(folder.file("two-rooms.txt")) << twoRooms;
    const ShownRun whole = mapRunKeptIn(folder);
    ASSERT_EQ(whole.status, 0);
    EXPECT_NE(whole.screen.find("\nrvc-demo: cleaned Room 1 100 %, Room 2 100 %\n"),
              std::string::npos)
        << whole.screen;
    const ShownRun second = mapRunKeptIn(folder, {2});
    ASSERT_EQ(second.status, 0);
    const std::regex told("\nrvc-demo: cleaned Room 2 100 %: [0-9]+ cells outside the chosen "
                          "rooms were left\n");
    EXPECT_TRUE(std::regex_search(second.screen, told)) << second.screen;
    EXPECT_TRUE(std::regex_search(second.screen, std::regex("[.o]1[.o]"))) << second.screen;
    EXPECT_NE(second.screen.find("o2o"), std::string::npos) << second.screen;
}

struct RoomsRefused {
    const char* name;
    bool roomsKept; // a whole run kept its map first
    std::vector<int> rooms;
    const char* refusal;
};

void PrintTo(const RoomsRefused& c, std::ostream* out) {
    *out << c.name;
}

class DemoRoomsRefused : public ::testing::TestWithParam<RoomsRefused> {};

// Rooms it cannot clean are refused as a bad command line is, before the
// robot moves: the map kept stays as it was.
TEST_P(DemoRoomsRefused, BeforeAnythingRuns) {
    const TemporaryFolder folder;
    std::ofstream(folder.file("two-rooms.txt")) << twoRooms;
    if (GetParam().roomsKept) {
        ASSERT_EQ(mapRunKeptIn(folder).status, 0);
    }
    const std::string keptFile = folder.file("state") + "/rvc-demo/map";
    const std::string before = contentsOf(keptFile);
    try {
        mapRunKeptIn(folder, GetParam().rooms);
        ADD_FAILURE() << "the run was not refused";
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().refusal);
    }
    EXPECT_EQ(contentsOf(keptFile), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, DemoRoomsRefused,
    ::testing::Values(
        RoomsRefused{"UnknownId", true, {1, 3}, "option '--rooms': no room has the id 3"},
        RoomsRefused{"ARoomTwice", true, {2, 2}, "option '--rooms': room 2 is named twice"},
        RoomsRefused{"NoRoomsKnown",
                     false,
                     {1},
                     "option '--rooms': no rooms are known yet: the robot has no map of them"}),
    [](const ::testing::TestParamInfo<RoomsRefused>& info) {
        return std::string(info.param.name);
    });

} // namespace
