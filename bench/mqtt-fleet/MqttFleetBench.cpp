// rvc-mqtt-fleet: runs rvc-mqtt with 1, 100, 1000 and 2000 robots against a
// local broker and reports the process's CPU and memory per robot and the
// time from a `start` command to the `cleaning` state, beside the floor of
// the same work: a bare MQTT client that publishes the same messages at the
// same moments, and bare UDP round trips as many as the robots exchanged
// with their rooms, made as the robots make them. The fleet's CPU as a
// ratio to that floor moves less with the machine than the CPU itself.

#include "Eventually.h"
#include "FileDescriptor.h"
#include "MqttTestSupport.h"
#include "ProcessSample.h"
#include "UdpFloor.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <mosquitto.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(share * static_cast<double>(values.size()) + 0.999999);
    return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Figures {
    int robots = 0;
    double startupSeconds = 0;
    double idleCpuPercent = 0;
    double cleaningCpuPercent = 0;
    ProcessSample cleaning;
    std::vector<double> startToCleaningMs;
    std::vector<double> loopPhasesMs; // each robot's first cleaning state after the first robot's
    std::vector<double> echoMs;
    std::size_t messages = 0;
    std::size_t bytes = 0;
    double windowSeconds = 0;
    double stopSeconds = 0;
    int freezeSeconds = 0;
    long beforeFreezeKiB = 0;
    long frozenPeakKiB = 0;
    int exitStatus = 0;
    double bareCpuPercent = 0;
    ProcessSample bare;
    std::size_t exchanges = 0;          // with the rooms, in the cleaning window
    double udpFloorCpuPercent = 0;      // the round trips as the robots make them
    double udpBurstFloorCpuPercent = 0; // the same from one thread, back to back
};

// The floor's ratio goal holds at these sizes.
constexpr double floorRatioGoal = 2.0;
bool judgedByTheFloor(int robots) {
    return robots == 1000 || robots == 2000;
}

// Datagrams the kernel delivered to sockets of this network namespace: two
// for a round trip with a room, the request and its reply.
std::size_t udpDatagramsDelivered() {
    std::ifstream snmp("/proc/net/snmp");
    std::string names;
    std::string values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
        if (names.rfind("Udp:", 0) != 0) {
            continue;
        }
        std::istringstream nameFields(names);
        std::istringstream valueFields(values);
        std::string name;
        std::string value;
        while (nameFields >> name && valueFields >> value) {
            if (name == "InDatagrams") {
                return std::stoull(value);
            }
        }
    }
    return 0;
}

// A network namespace of the benchmark's own, with its loopback up, so
// that the datagrams counted are the fleet's alone. False where the process
// may not have one (it then shares the machine's, and the count includes
// whatever else runs).
bool ownNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) {
        return false;
    }
    const FileDescriptor control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
    if (control.get() < 0 || ::ioctl(control.get(), SIOCGIFFLAGS, &request) != 0) {
        return false;
    }
    request.ifr_flags |= IFF_UP;
    return ::ioctl(control.get(), SIOCSIFFLAGS, &request) == 0;
}

bool isCleaning(const std::string& payload) {
    return payload.find(R"("state":"cleaning")") != std::string::npos;
}

std::string robotOf(const std::string& topic) {
    const std::size_t first = topic.find('/');
    return topic.substr(first + 1, topic.find('/', first + 1) - first - 1);
}

std::set<std::string> robotsWith(const TestClient& watcher, const std::string& word,
                                 std::size_t from = 0) {
    std::set<std::string> robots;
    const auto messages = watcher.messages();
    for (std::size_t i = from; i < messages.size(); ++i) {
        const auto& m = messages[i];
        if (m.topic.size() > 6 && m.topic.compare(m.topic.size() - 6, 6, "/state") == 0 &&
            m.payload.find(R"("state":")" + word + "\"") != std::string::npos) {
            robots.insert(robotOf(m.topic));
        }
    }
    return robots;
}

// The messages rvc-mqtt published in the window, with their offsets, for
// the bare client to publish again.
void writeReplay(const std::string& path, const std::vector<TestClient::Message>& messages,
                 Clock::time_point begin, Clock::time_point end) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& m : messages) {
        if (m.at < begin || m.at >= end) {
            continue;
        }
        out << std::chrono::duration_cast<std::chrono::microseconds>(m.at - begin).count() << '\t'
            << m.topic << '\t' << m.payload.size() << '\n'
            << m.payload << '\n';
    }
}

// The CPU of a child process, from its "ready" to its "done".
double childCpuPercent(ChildProcess& child, const ScratchFolder& folder, const std::string& name,
                       std::chrono::seconds longest, ProcessSample* end = nullptr) {
    const auto said = [&](const char* word) {
        return folder.read(name + ".out").find(word) != std::string::npos;
    };
    if (!eventually([&] { return said("ready"); }, 10s)) {
        std::cerr << "rvc-mqtt-fleet: " << name << " did not start: " << folder.read(name + ".err");
        return 0;
    }
    const ProcessSample before = ProcessSample::of(child.pid());
    const auto begin = Clock::now();
    eventually([&] { return said("done"); }, longest);
    const auto finished = Clock::now();
    const ProcessSample after = ProcessSample::of(child.pid());
    if (end != nullptr) {
        *end = after;
    }
    child.signal(SIGTERM);
    child.wait(5s);
    return 100 * (after.cpuSeconds - before.cpuSeconds) /
           std::chrono::duration<double>(finished - begin).count();
}

void measureBare(Figures& figures, const ScratchFolder& folder, const TestBroker& broker,
                 const std::string& self) {
    ChildProcess bare({self, "--replay", folder.file("replay.txt"), std::to_string(broker.port())},
                      folder.file("bare.out"), folder.file("bare.err"));
    figures.bareCpuPercent = childCpuPercent(
        bare, folder, "bare", std::chrono::seconds(static_cast<int>(figures.windowSeconds) + 30),
        &figures.bare);
}

void startAll(Figures& figures, TestClient& watcher, int robots) {
    const std::size_t from = watcher.messages().size();
    std::vector<Clock::time_point> sent(static_cast<std::size_t>(robots));
    for (int i = 1; i <= robots; ++i) {
        sent[static_cast<std::size_t>(i - 1)] = Clock::now();
        watcher.publish("rvc/" + (robots == 1 ? std::string("f") : "f-" + std::to_string(i)) +
                            "/command",
                        "start");
    }
    eventually(
        [&] {
            return robotsWith(watcher, "cleaning", from).size() >= static_cast<std::size_t>(robots);
        },
        60s);
    std::set<std::string> seen;
    const auto messages = watcher.messages();
    for (std::size_t k = from; k < messages.size(); ++k) {
        const auto& m = messages[k];
        if (!isCleaning(m.payload) || !seen.insert(robotOf(m.topic)).second) {
            continue;
        }
        const std::string id = robotOf(m.topic);
        const int index = robots == 1 ? 1 : std::stoi(id.substr(2));
        figures.startToCleaningMs.push_back(
            millisecondsBetween(sent[static_cast<std::size_t>(index - 1)], m.at));
        figures.loopPhasesMs.push_back(millisecondsBetween(sent.front(), m.at));
    }
}

// The same burst through the broker alone: one client publishes, another
// receives.
void measureEcho(Figures& figures, const TestBroker& broker, TestClient& sender, int robots) {
    TestClient echo(broker.port(), "bench/#");
    std::vector<Clock::time_point> sent(static_cast<std::size_t>(robots));
    for (int i = 0; i < robots; ++i) {
        sent[static_cast<std::size_t>(i)] = Clock::now();
        sender.publish("bench/echo/" + std::to_string(i), "start");
    }
    eventually([&] { return echo.messages().size() >= static_cast<std::size_t>(robots); }, 30s);
    for (const auto& m : echo.messages()) {
        const int index = std::stoi(m.topic.substr(11));
        figures.echoMs.push_back(millisecondsBetween(sent[static_cast<std::size_t>(index)], m.at));
    }
}

// As many UDP round trips on loopback as the fleet made with its rooms in
// the window, spread over as long a time: the kernel's part of the robots'
// work, without the robots. Made twice: as the robots make them (a thread
// per robot, its share in a row once a second at the moment of the second
// its loop began), which the ratio is judged by, and back to back from one
// thread, the cheapest way, shown beside.
double udpFloorCpuPercent(const Figures& figures, const ScratchFolder& folder,
                          const std::string& self, const std::vector<std::string>& how) {
    std::vector<std::string> command{self};
    command.insert(command.end(), how.begin(), how.end());
    const std::string name = how.front().substr(2);
    ChildProcess floor(command, folder.file(name + ".out"), folder.file(name + ".err"));
    return childCpuPercent(floor, folder, name,
                           std::chrono::seconds(static_cast<int>(figures.windowSeconds) + 30));
}

void measureUdpFloor(Figures& figures, const ScratchFolder& folder, const std::string& self) {
    if (figures.exchanges == 0 || figures.loopPhasesMs.empty()) {
        return;
    }
    const std::string count = std::to_string(figures.exchanges);
    const std::string seconds = std::to_string(figures.windowSeconds);
    std::ofstream phases(folder.file("phases.txt"));
    for (const double phase : figures.loopPhasesMs) {
        phases << phase << '\n';
    }
    phases.close();
    figures.udpFloorCpuPercent = udpFloorCpuPercent(
        figures, folder, self, {"--udp-floor", count, seconds, folder.file("phases.txt")});
    figures.udpBurstFloorCpuPercent =
        udpFloorCpuPercent(figures, folder, self, {"--udp-floor-bursts", count, seconds});
}

struct Run {
    int seconds = 10;
    int freezeSeconds = 0; // the broker stopped (SIGSTOP) after the cleaning window
    std::string map;       // the robots' room; the built-in one when empty
};

// Resident memory while the broker is frozen: what waits for it must stay
// bounded.
void measureFreeze(Figures& figures, const TestBroker& broker, pid_t pid, int seconds) {
    figures.freezeSeconds = seconds;
    figures.beforeFreezeKiB = ProcessSample::of(pid).rssKiB;
    figures.frozenPeakKiB = figures.beforeFreezeKiB;
    ::kill(broker.pid(), SIGSTOP);
    for (int second = 0; second < seconds; ++second) {
        std::this_thread::sleep_for(1s);
        figures.frozenPeakKiB = std::max(figures.frozenPeakKiB, ProcessSample::of(pid).rssKiB);
    }
    ::kill(broker.pid(), SIGCONT);
}

Figures measure(int robots, const Run& run, const std::string& self) {
    const int seconds = run.seconds;
    Figures figures;
    figures.robots = robots;
    ScratchFolder folder;
    TestBroker broker(folder);
    TestClient watcher(broker.port(), "rvc/#");
    const auto launched = Clock::now();
    std::vector<std::string> arguments{
        "--broker", broker.address(), "--robots", std::to_string(robots), "--id", "f"};
    if (!run.map.empty()) {
        arguments.insert(arguments.end(), {"--map", run.map});
    }
    MqttProgram program(folder, "fleet", arguments);
    if (!eventually(
            [&] {
                return robotsWith(watcher, "docked").size() >= static_cast<std::size_t>(robots);
            },
            120s)) {
        std::cerr << "rvc-mqtt-fleet: the fleet did not come up: " << program.err();
        return figures;
    }
    figures.startupSeconds = std::chrono::duration<double>(Clock::now() - launched).count();
    std::this_thread::sleep_for(2s); // the first map and state burst settles
    const pid_t pid = program.process().pid();
    const ProcessSample idleBefore = ProcessSample::of(pid);
    std::this_thread::sleep_for(5s);
    figures.idleCpuPercent = 100 * (ProcessSample::of(pid).cpuSeconds - idleBefore.cpuSeconds) / 5;

    startAll(figures, watcher, robots);
    const ProcessSample before = ProcessSample::of(pid);
    const std::size_t datagramsBefore = udpDatagramsDelivered();
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto end = Clock::now();
    figures.cleaning = ProcessSample::of(pid);
    figures.exchanges = (udpDatagramsDelivered() - datagramsBefore) / 2;
    figures.windowSeconds = std::chrono::duration<double>(end - begin).count();
    figures.cleaningCpuPercent =
        100 * (figures.cleaning.cpuSeconds - before.cpuSeconds) / figures.windowSeconds;
    const auto messages = watcher.messages();
    for (const auto& m : messages) {
        if (m.at >= begin && m.at < end) {
            ++figures.messages;
            figures.bytes += m.payload.size() + m.topic.size();
        }
    }
    writeReplay(folder.file("replay.txt"), messages, begin, end);
    measureEcho(figures, broker, watcher, robots);
    if (run.freezeSeconds > 0) {
        measureFreeze(figures, broker, pid, run.freezeSeconds);
    }

    const auto stopping = Clock::now();
    program.process().signal(SIGTERM);
    figures.exitStatus = program.process().wait(60s);
    figures.stopSeconds = std::chrono::duration<double>(Clock::now() - stopping).count();
    measureBare(figures, folder, broker, self);
    measureUdpFloor(figures, folder, self);
    return figures;
}

// The bare client: one libmosquitto connection that publishes the recorded
// messages at their recorded offsets, then waits for SIGTERM.
int replay(const std::string& path, int port) {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    mosquitto_lib_init();
    mosquitto* client = mosquitto_new(nullptr, true, nullptr);
    if (client == nullptr ||
        mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1) != MOSQ_ERR_SUCCESS ||
        mosquitto_connect(client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(client) != MOSQ_ERR_SUCCESS) {
        std::cerr << "cannot connect\n";
        return 1;
    }
    std::ifstream in(path, std::ios::binary);
    std::cout << "ready" << std::endl;
    const auto begin = Clock::now();
    std::string header;
    std::string payload;
    while (std::getline(in, header)) {
        std::istringstream fields(header);
        long long offset = 0;
        std::string topic;
        std::size_t length = 0;
        std::getline(fields >> offset >> std::ws, topic, '\t');
        fields >> length;
        payload.resize(length);
        in.read(payload.data(), static_cast<std::streamsize>(length));
        in.ignore(1);
        std::this_thread::sleep_until(begin + std::chrono::microseconds(offset));
        mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(length), payload.data(),
                          0, true);
    }
    std::cout << "done" << std::endl;
    int signal = 0;
    sigwait(&terminate, &signal);
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
    return 0;
}

double floorCpuPercent(const Figures& f) {
    return f.bareCpuPercent + f.udpFloorCpuPercent;
}

// False when a goal that the floor judges is missed.
bool reportFloor(const Figures& f, bool ownNetwork) {
    const double floor = floorCpuPercent(f);
    const double ratio = floor > 0 ? f.cleaningCpuPercent / floor : 0;
    std::cout << std::fixed << std::setprecision(2) << "  exchanges with the rooms:        "
              << static_cast<double>(f.exchanges) / f.windowSeconds << " /s"
              << (ownNetwork ? "" : " (counted on the machine's network: other traffic too)")
              << "\n  bare UDP round trips, as many:   " << f.udpFloorCpuPercent
              << " % of a core, a thread per robot, each its share once a second as its loop\n"
              << "  the same from one thread:        " << f.udpBurstFloorCpuPercent
              << " % of a core, back to back every 10 ms (the fleet "
              << (f.udpBurstFloorCpuPercent + f.bareCpuPercent > 0
                      ? f.cleaningCpuPercent / (f.udpBurstFloorCpuPercent + f.bareCpuPercent)
                      : 0)
              << " x that with the bare client)\n"
              << "  floor (bare client + UDP):       " << floor << " % of a core; the fleet "
              << ratio << " x the floor\n";
    if (!judgedByTheFloor(f.robots)) {
        return true;
    }
    const bool met = floor > 0 && ratio <= floorRatioGoal;
    std::cout << "  goal at " << f.robots << " robots: CPU <= " << floorRatioGoal
              << " x the floor: " << (met ? "met" : "missed") << '\n';
    return met;
}

void report(const Figures& f) {
    const double perRobotCpu = f.cleaningCpuPercent / f.robots;
    std::cout << std::fixed << std::setprecision(2) << "\n--robots " << f.robots << " (exit "
              << f.exitStatus << " after SIGTERM in " << f.stopSeconds << " s; up in "
              << f.startupSeconds << " s)\n"
              << "  process CPU, idle (all docked):  " << f.idleCpuPercent << " % of a core\n"
              << "  process CPU, all cleaning:       " << f.cleaningCpuPercent << " % of a core, "
              << std::setprecision(3) << perRobotCpu << " % per robot\n"
              << std::setprecision(1) << "  resident memory, cleaning:       "
              << static_cast<double>(f.cleaning.rssKiB) / 1024 << " MiB (peak "
              << static_cast<double>(f.cleaning.peakKiB) / 1024 << " MiB), "
              << static_cast<double>(f.cleaning.rssKiB) / f.robots << " KiB per robot, "
              << f.cleaning.threads << " threads\n"
              << "  start -> cleaning:               median "
              << percentile(f.startToCleaningMs, 0.5) << " ms, p99 "
              << percentile(f.startToCleaningMs, 0.99) << " ms, max "
              << percentile(f.startToCleaningMs, 1.0) << " ms (" << f.startToCleaningMs.size()
              << " robots)\n"
              << "  the same burst through the broker: median " << percentile(f.echoMs, 0.5)
              << " ms, p99 " << percentile(f.echoMs, 0.99) << " ms\n"
              << "  messages while cleaning:         "
              << static_cast<double>(f.messages) / f.windowSeconds << " /s, "
              << static_cast<double>(f.bytes) / f.windowSeconds / 1024 << " KiB/s\n"
              << std::setprecision(2) << "  bare client, same messages:      " << f.bareCpuPercent
              << " % of a core, " << std::setprecision(1)
              << static_cast<double>(f.bare.rssKiB) / 1024 << " MiB resident\n";
    if (f.freezeSeconds > 0) {
        std::cout << std::setprecision(1) << "  broker frozen " << f.freezeSeconds
                  << " s: resident memory " << static_cast<double>(f.beforeFreezeKiB) / 1024
                  << " MiB, at most " << static_cast<double>(f.frozenPeakKiB) / 1024 << " MiB (+"
                  << static_cast<double>(f.frozenPeakKiB - f.beforeFreezeKiB) / 1024 << " MiB)\n";
    }
    if (f.robots == 1000) { // the goals are set for a fleet of that size
        std::cout << "  goals at 1000 robots: CPU <= 25 %: "
                  << (f.cleaningCpuPercent <= 25 ? "met" : "missed")
                  << "; memory <= 40 MiB: " << (f.cleaning.rssKiB <= 40L * 1024 ? "met" : "missed")
                  << "; p99 start -> cleaning <= 500 ms: "
                  << (percentile(f.startToCleaningMs, 0.99) <= 500 ? "met" : "missed") << '\n';
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 3 && arguments[0] == "--replay") {
        return replay(arguments[1], std::stoi(arguments[2]));
    }
    if (arguments.size() == 4 && arguments[0] == "--udp-floor") {
        std::ifstream phasesFile(arguments[3]);
        std::vector<std::chrono::microseconds> phases;
        for (double ms = 0; phasesFile >> ms;) {
            phases.emplace_back(static_cast<long long>(1000 * ms));
        }
        return udpFloorAsTheRobots(std::stoull(arguments[1]), std::stod(arguments[2]), phases);
    }
    if (arguments.size() == 3 && arguments[0] == "--udp-floor-bursts") {
        return udpFloorInBursts(std::stoull(arguments[1]), std::stod(arguments[2]));
    }
    std::vector<int> fleets{1, 100, 1000, 2000};
    Run run;
    std::vector<std::string> options;
    bool check = false;
    for (const std::string& argument : arguments) {
        if (argument == "--check") {
            check = true;
        } else {
            options.push_back(argument);
        }
    }
    for (std::size_t i = 0; i + 1 < options.size(); i += 2) {
        if (options[i] == "--robots") {
            fleets.clear();
            std::istringstream list(options[i + 1]);
            for (std::string item; std::getline(list, item, ',');) {
                fleets.push_back(std::stoi(item));
            }
        } else if (options[i] == "--seconds") {
            run.seconds = std::stoi(options[i + 1]);
        } else if (options[i] == "--freeze") {
            run.freezeSeconds = std::stoi(options[i + 1]);
        } else if (options[i] == "--map") {
            run.map = options[i + 1];
        }
    }
    if (options.size() % 2 != 0) {
        std::cerr << "Usage: rvc-mqtt-fleet [--robots 1,100,1000,2000] [--seconds 10] "
                     "[--freeze 60] [--map FILE] [--check]\n";
        return 2;
    }
    // Before any thread: the namespace is the process's, for its children too.
    const bool isolated = ownNetwork();
    std::cout << "rvc-mqtt-fleet: " << ::sysconf(_SC_NPROCESSORS_ONLN) << " CPUs; each fleet "
              << "idles 5 s docked, then cleans " << run.seconds << " s" << std::endl;
    bool met = true;
    for (const int robots : fleets) {
        const Figures figures =
            measure(robots, run, std::filesystem::read_symlink("/proc/self/exe").string());
        report(figures);
        met = reportFloor(figures, isolated) && met;
    }
    return check && !met ? 1 : 0;
}
