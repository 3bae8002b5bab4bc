// SPDX-License-Identifier: MIT
// rvc-coverage: how much of a room the robot cleans, and how fast, with each
// drive strategy, on simulated time, over the shipped maps and rooms
// generated from a seed.

#include "ChargeJobs.h"
#include "ChargeReport.h"
#include "CommandLine.h"
#include "CoverageReport.h"
#include "CoverageRun.h"
#include "MapParser.h"
#include "NullBuffer.h"
#include "ProgramErrors.h"
#include "ProgramStart.h"
#include "ReachableFloor.h"
#include "RoomGenerator.h"
#include "RoomJobs.h"
#include "RouteBound.h"
#include "SimulatedBattery.h"
#include "StandardFlags.h"
#include "StreamRedirect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const char* const program = "rvc-coverage";
using Strategy = StrategyChoice::Strategy;

constexpr auto sweepLimit = std::chrono::hours(1);
// The shipped map whose rooms are each cleaned as a job of their own.
const char* const roomJobMap = "flat";

// The map strategy's budget, from the room: it needs about one iteration a
// reachable cell (a second each), at most two, and the way home; a run that
// has not ended by itself in an hour more than three a cell never will.
std::chrono::milliseconds mapLimitFor(const Room& room) {
    return std::chrono::hours(1) + std::chrono::seconds(3) * ReachableFloor(room).count();
}

// On a lossy link each lost or late answer costs the robot's 2 s wait on
// the run's clock, and an iteration makes about four exchanges: the budget
// grows by the waits to be expected, twice over.
std::chrono::milliseconds lossyLimitFor(const Room& room, int lossPercent, bool delay) {
    constexpr double exchangesAnIteration = 4.0;
    constexpr double waitSeconds = 2.0;
    const double unanswered = 2.0 * lossPercent / 100.0 + (delay ? 0.01 : 0.0);
    const double stretch = 1.0 + 2.0 * exchangesAnIteration * unanswered * waitSeconds;
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
        static_cast<double>(mapLimitFor(room).count()) * stretch));
}

std::string usage() {
    return "Usage: rvc-coverage [--seed N] [--rooms N] [--jobs N] [--maps DIR] [--out DIR]\n"
           "                    [--loss PERCENT] [--delay] [--real-time-link] [--check]\n"
           "       rvc-coverage [--seed N] --print-room N\n"
           "Runs the robot with each drive strategy (wall, bounce, map) on simulated time\n"
           "over the maps in DIR and over rooms generated from the seed, through the room\n"
           "simulator on loopback UDP, and prints how much of each room's reachable floor\n"
           "it cleaned and how fast. wall and bounce clean for 60 simulated minutes (or\n"
           "until the floor is clean), map until it stops by itself (within an hour and\n"
           "three seconds a reachable cell). Then map cleans jobs of several charges on\n"
           "a battery that runs down, and again on one that never does.\n"
           "\n"
           "  --seed N        the seed of the generated rooms (default 1)\n"
           "  --rooms N       how many rooms to generate, 0 to 10000 (default 100)\n"
           "  --jobs N        runs side by side, 1 to 256 (default: the CPUs)\n"
           "  --maps DIR      the shipped maps, every *.txt (default: the source's maps/)\n"
           "  --out DIR       also write curves.dat (the plot's data), runs.tsv (every\n"
           "                  run's figures) and charges.dat (the charges plot's) into DIR\n"
           "  --loss PERCENT  lose PERCENT % of the datagrams each way between robot and\n"
           "                  simulator, 0 to 50 (default 0), on a link of each run's own\n"
           "  --delay         hold one reply in 100 for 2.5 s, past the robot's wait;\n"
           "                  with either, only the map strategy runs, and each answer\n"
           "                  lost or late costs the robot's 2 s wait in simulated time\n"
           "  --real-time-link  with --loss or --delay: through a relay on loopback UDP\n"
           "                  instead, each answer lost or late costing 2 s of real time\n"
           "  --check         judge the goals; exit status 1 when one is missed\n"
           "  --print-room N  write generated room N as a map file, and exit\n" +
           StandardFlags::usageLines() +
           "\n"
           "Exit status: 0 done (and every goal met, with --check), 1 a goal missed or a\n"
           "run failed, 2 a bad command line or map.\n";
}

struct Options {
    int seed = 1;
    int rooms = 100;
    int jobs = 1;
    std::string mapsFolder = RVC_MAPS_DIR;
    std::string outFolder;
    bool check = false;
    int lossPercent = 0;
    bool delay = false;
    bool realTimeLink = false;
    std::optional<int> printRoom;

    bool lossy() const { return lossPercent > 0 || delay; }
};

Options parseOptions(const std::vector<std::string>& arguments) {
    const CommandLine line({{"--seed", true},
                            {"--rooms", true},
                            {"--jobs", true},
                            {"--maps", true},
                            {"--out", true},
                            {"--check", false},
                            {"--loss", true},
                            {"--delay", false},
                            {"--real-time-link", false},
                            {"--print-room", true}},
                           arguments);
    Options options;
    options.seed = line.integer("--seed", 0, 2147483647, options.seed);
    options.rooms = line.integer("--rooms", 0, 10000, options.rooms);
    const int processors = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    options.jobs = line.integer("--jobs", 1, 256, std::min(processors, 256));
    options.mapsFolder = line.path("--maps").value_or(options.mapsFolder);
    options.outFolder = line.path("--out").value_or("");
    options.check = line.has("--check");
    options.lossPercent = line.integer("--loss", 0, 50, 0);
    options.delay = line.has("--delay");
    options.realTimeLink = line.has("--real-time-link");
    if (line.has("--print-room")) {
        options.printRoom = line.integer("--print-room", 0, 9999, 0);
    }
    return options;
}

struct NamedRoom {
    std::string name;
    bool shipped;
    Room room;
    std::string shape; // a generated room's
};

std::vector<NamedRoom> shippedRooms(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".txt") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<NamedRoom> rooms;
    rooms.reserve(files.size());
    for (const auto& file : files) {
        rooms.push_back({file.stem().string(), true, MapParser::loadFile(file.string()), ""});
    }
    return rooms;
}

// A generated room, checked: every free cell reachable from the start.
NamedRoom generatedRoom(const RoomGenerator& generator, int number) {
    const RoomGenerator::Generated generated = generator.room(number);
    Room room = MapParser::parse(generated.map, generated.name);
    if (ReachableFloor(room).count() != room.picture().freeCells()) {
        throw std::runtime_error(generated.name + " has floor that its start cannot reach");
    }
    return {generated.name, false, std::move(room), generated.shape};
}

struct Job {
    const NamedRoom* room;
    CoverageRun::Settings settings;
};

// On a lossy link only the map strategy runs: the others' hour of cleaning
// would wait out a lost answer every few iterations, in real time.
std::vector<Job> jobsFor(const std::vector<NamedRoom>& rooms, const Options& options) {
    std::vector<Job> jobs;
    for (std::size_t index = 0; index < rooms.size(); ++index) {
        const auto roomSeed =
            static_cast<std::uint32_t>(options.seed) + static_cast<std::uint32_t>(index);
        CoverageRun::Settings settings;
        settings.seed = roomSeed;
        if (!options.lossy()) {
            settings.limit = sweepLimit;
            settings.untilClean = true;
            for (const Strategy sweeping : {Strategy::wall, Strategy::bounce}) {
                settings.strategy = sweeping;
                jobs.push_back({&rooms[index], settings});
            }
        }
        settings.strategy = Strategy::map;
        settings.limit = lossyLimitFor(rooms[index].room, options.lossPercent, options.delay);
        settings.untilClean = false;
        settings.lossPercent = options.lossPercent;
        settings.delay = options.delay;
        settings.realTimeLink = options.realTimeLink;
        jobs.push_back({&rooms[index], settings});
    }
    return jobs;
}

ChargeJobs::Job chargeJob(const NamedRoom& room, std::chrono::milliseconds limit, int capacity,
                          bool judged) {
    ChargeJobs::Job job;
    job.name = room.name;
    job.room = &room.room;
    job.limit = limit;
    job.capacity = capacity;
    job.judged = judged;
    return job;
}

// A map run on a sound link is followed by a second run of the room from
// the map it kept, as a program that keeps its robot's map starts the next.
std::optional<CoverageRun::Result> keptRunAfter(const NamedRoom& room,
                                                const CoverageRun::Settings& settings,
                                                const CoverageRun::Result& first) {
    if (settings.strategy != Strategy::map || settings.lossPercent != 0 || settings.delay ||
        !first.ownMap) {
        return std::nullopt;
    }
    CoverageRun::Settings second = settings;
    second.keptMap = first.ownMap;
    return CoverageRun::run(room.room, second);
}

// Runs every job on `workers` threads, the largest rooms first, so that no
// large room is left to run alone at the end.
std::vector<CoverageReport::Entry> runAll(const std::vector<Job>& jobs, int workers) {
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    const auto size = [&](std::size_t index) {
        return jobs[index].room->room.width() * jobs[index].room->room.height();
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return size(a) > size(b); });
    std::vector<std::optional<CoverageRun::Result>> results(jobs.size());
    std::vector<std::optional<CoverageRun::Result>> keptRuns(jobs.size());
    std::vector<std::exception_ptr> failures(jobs.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&]() noexcept {
        for (std::size_t taken = next++; taken < order.size(); taken = next++) {
            const Job& job = jobs[order[taken]];
            try {
                results[order[taken]] = CoverageRun::run(job.room->room, job.settings);
                keptRuns[order[taken]] =
                    keptRunAfter(*job.room, job.settings, *results[order[taken]]);
            } catch (...) {
                failures[order[taken]] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    for (int worker = 0; worker < workers; ++worker) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            if (threads.empty()) {
                throw;
            }
            break; // the workers there are take every job
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<CoverageReport::Entry> entries;
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        if (failures[index]) {
            std::rethrow_exception(failures[index]);
        }
        const NamedRoom& room = *jobs[index].room;
        entries.push_back({room.name, room.shipped, jobs[index].settings.strategy,
                           std::move(*results[index]), room.shape, RouteBound::of(room.room),
                           std::move(keptRuns[index])});
    }
    return entries;
}

// The room jobs of the shipped map that has them, after its map run ended
// at home on a sound link; nothing without such a run.
std::optional<RoomJobs> roomJobsAfter(const std::vector<Job>& jobs,
                                      const std::vector<CoverageReport::Entry>& entries) {
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        const CoverageReport::Entry& entry = entries[index];
        const Job& job = jobs[index];
        if (entry.shipped && entry.room == roomJobMap && entry.strategy == Strategy::map &&
            job.settings.lossPercent == 0 && !job.settings.delay && entry.result.ownMap &&
            entry.result.ownMap->progress == OwnMap::Progress::home) {
            return RoomJobs::run(entry.room, job.room->room, *entry.result.ownMap, job.settings);
        }
    }
    return std::nullopt;
}

// Jobs that need several charges: the shipped flat on the simulator's own
// battery, and the largest house of rooms joined by doorways among the
// generated rooms on a battery of a third of its floor. That house on the
// simulator's battery is measured too: its far rooms lie so far from the
// dock that the way there and back takes most of each charge. Going home
// and charging take their time, which the limit allows.
std::vector<ChargeJobs::Job> chargeJobsFor(const std::vector<NamedRoom>& rooms) {
    constexpr int standard = SimulatedBattery::defaultCapacity;
    std::vector<ChargeJobs::Job> jobs;
    const NamedRoom* house = nullptr;
    const auto cells = [](const NamedRoom& room) {
        return static_cast<int>(ReachableFloor(room.room).count());
    };
    for (const NamedRoom& room : rooms) {
        if (room.shipped && room.name == "flat") {
            jobs.push_back(chargeJob(room, 2 * mapLimitFor(room.room), standard, true));
        }
        if (room.shape == "rooms" && (house == nullptr || cells(room) > cells(*house))) {
            house = &room;
        }
    }
    if (house != nullptr) {
        const auto limit = 2 * mapLimitFor(house->room);
        jobs.push_back(chargeJob(*house, limit, std::max(1, cells(*house) / 3), true));
        jobs.push_back(chargeJob(*house, 4 * limit, standard, false));
    }
    return jobs;
}

std::vector<ChargeJobs::Figures> chargeFigures(const std::vector<NamedRoom>& rooms,
                                               const Options& options) {
    if (options.lossy()) {
        return {};
    }
    return ChargeJobs::run(chargeJobsFor(rooms));
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write '" + path.string() + "'");
    }
}

template <typename Write>
std::string written(Write&& write) {
    std::ostringstream text;
    write(text);
    return text.str();
}

int run(const Options& options) {
    const RoomGenerator generator(static_cast<std::uint64_t>(options.seed));
    if (options.printRoom) {
        std::cout << generator.room(*options.printRoom).map;
        return 0;
    }
    std::vector<NamedRoom> rooms = shippedRooms(options.mapsFolder);
    for (int number = 0; number < options.rooms; ++number) {
        rooms.push_back(generatedRoom(generator, number));
    }
    std::cout << program << ": " << rooms.size() - static_cast<std::size_t>(options.rooms)
              << " shipped maps and " << options.rooms << " rooms generated from seed "
              << options.seed << " (--print-room N writes one), each free cell of them reachable; "
              << options.jobs << " runs side by side" << std::endl;
    if (options.lossy()) {
        std::cout << program << ": map only, " << options.lossPercent
                  << " % of the datagrams lost each way"
                  << (options.delay ? ", one reply in 100 held 2.5 s" : "")
                  << (options.realTimeLink ? ", on loopback UDP in real time"
                                           : ", each wait on simulated time")
                  << std::endl;
    }
    const auto began = std::chrono::steady_clock::now();
    std::vector<CoverageReport::Entry> entries;
    std::optional<RoomJobs> roomJobs;
    std::vector<ChargeJobs::Figures> charges;
    {
        // The devices' report lines of so many robots tell nothing.
        NullBuffer silence;
        const StreamRedirect redirect(std::cout, &silence);
        const std::vector<Job> jobs = jobsFor(rooms, options);
        entries = runAll(jobs, options.jobs);
        roomJobs = roomJobsAfter(jobs, entries);
        charges = chargeFigures(rooms, options);
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    const CoverageReport report(std::move(entries));
    const ChargeReport chargeReport(std::move(charges));
    std::cout << "\n";
    report.printTables(std::cout);
    if (roomJobs) {
        roomJobs->printTable(std::cout);
    }
    if (!chargeReport.isEmpty()) {
        std::cout << "\n";
        chargeReport.printTable(std::cout);
    }
    std::cout << "\n" << program << ": " << took.count() << " s of wall time\n";
    if (!options.outFolder.empty()) {
        std::filesystem::create_directories(options.outFolder);
        writeFile(std::filesystem::path(options.outFolder) / "curves.dat",
                  written([&](std::ostream& out) { report.writeCurves(out); }));
        writeFile(std::filesystem::path(options.outFolder) / "runs.tsv",
                  written([&](std::ostream& out) { report.writeRuns(out); }));
        writeFile(std::filesystem::path(options.outFolder) / "charges.dat",
                  written([&](std::ostream& out) { chargeReport.writeCurves(out); }));
    }
    if (!options.check) {
        return 0;
    }
    std::cout << "\nGoals:\n";
    if (options.lossy()) {
        return report.judgeLossGoals(std::cout) ? 0 : 1;
    }
    const bool met = report.judgeGoals(std::cout);
    const bool roomJobsMet = !roomJobs || roomJobs->judge(std::cout);
    const bool chargesMet = chargeReport.judgeGoals(std::cout);
    return met && roomJobsMet && chargesMet ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    return runProgram(program, argc, argv, usage, [](const std::vector<std::string>& arguments) {
        return run(parseOptions(arguments));
    });
}
