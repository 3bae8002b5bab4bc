// rvc-mqtt-fleet: runs rvc-mqtt with 1, 100 and 1000 robots against a local
// broker and reports the process's CPU and memory per robot and the time
// from a `start` command to the `cleaning` state, beside a bare MQTT client
// that publishes the same messages at the same moments.

#include "MqttTestSupport.h"
#include "ProcessSample.h"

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
};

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

void measureBare(Figures& figures, const ScratchFolder& folder, const TestBroker& broker,
                 const std::string& self) {
    const std::string replay = folder.file("replay.txt");
    ChildProcess bare({self, "--replay", replay, std::to_string(broker.port())},
                      folder.file("bare.out"), folder.file("bare.err"));
    if (!eventually([&] { return folder.read("bare.out").find("ready") != std::string::npos; },
                    10s)) {
        std::cerr << "rvc-mqtt-fleet: the bare client did not start: " << folder.read("bare.err");
        return;
    }
    const ProcessSample before = ProcessSample::of(bare.pid());
    const auto begin = Clock::now();
    eventually([&] { return folder.read("bare.out").find("done") != std::string::npos; },
               std::chrono::seconds(static_cast<int>(figures.windowSeconds) + 30));
    const auto end = Clock::now();
    figures.bare = ProcessSample::of(bare.pid());
    figures.bareCpuPercent = 100 * (figures.bare.cpuSeconds - before.cpuSeconds) /
                             std::chrono::duration<double>(end - begin).count();
    bare.signal(SIGTERM);
    bare.wait(5s);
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
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto end = Clock::now();
    figures.cleaning = ProcessSample::of(pid);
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
    std::vector<int> fleets{1, 100, 1000};
    Run run;
    for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == "--robots") {
            fleets.clear();
            std::istringstream list(arguments[i + 1]);
            for (std::string item; std::getline(list, item, ',');) {
                fleets.push_back(std::stoi(item));
            }
        } else if (arguments[i] == "--seconds") {
            run.seconds = std::stoi(arguments[i + 1]);
        } else if (arguments[i] == "--freeze") {
            run.freezeSeconds = std::stoi(arguments[i + 1]);
        } else if (arguments[i] == "--map") {
            run.map = arguments[i + 1];
        }
    }
    if (arguments.size() % 2 != 0) {
        std::cerr << "Usage: rvc-mqtt-fleet [--robots 1,100,1000] [--seconds 10] [--freeze 60] "
                     "[--map FILE]\n";
        return 2;
    }
    std::cout << "rvc-mqtt-fleet: " << ::sysconf(_SC_NPROCESSORS_ONLN) << " CPUs; each fleet "
              << "idles 5 s docked, then cleans " << run.seconds << " s" << std::endl;
    for (const int robots : fleets) {
        report(measure(robots, run, std::filesystem::read_symlink("/proc/self/exe").string()));
    }
    return 0;
}
