// rvc-web-bench: rvc-web with 32 viewers on its event stream. Reports the
// time from a command that changes the robot's state to that state's event
// at a viewer, the CPU that 32 viewers cost beside the cleaning robot alone,
// and the program's resident memory with them; with --hostile, how it
// stands attacks instead (HostileBench.h). --check fails a missed goal.

#include "ChildProcess.h"
#include "Eventually.h"
#include "GoalReport.h"
#include "HostileBench.h"
#include "Percentile.h"
#include "ProcessSample.h"
#include "ScratchFolder.h"
#include "WebServer.h"
#include "WebTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double latencyGoalMs = 50;
constexpr double viewersCpuGoalPercent = 5;
constexpr long memoryGoalKiB = 32L * 1024;
constexpr auto window = 10s;
constexpr int latencySamples = 100;

struct Settings {
    std::string program;
    bool check = false;
    bool hostile = false;
};

// The state events one viewer receives, with when each arrived.
class StateProbe {
public:
    explicit StateProbe(int port) : stream(port), reader([this] { read(); }) {}
    ~StateProbe() {
        stopping = true;
        reader.join();
    }
    StateProbe(const StateProbe&) = delete;
    StateProbe& operator=(const StateProbe&) = delete;

    // When the first event of `word` after `since` arrived; nothing in time.
    std::optional<Clock::time_point> arrival(const std::string& word, Clock::time_point since,
                                             std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        std::optional<Clock::time_point> found;
        arrived.wait_for(lock, timeout, [&] {
            for (const auto& [at, state] : states) {
                if (at >= since && state == word) {
                    found = at;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    void read() {
        const std::string mark = "event: state\ndata: {";
        const std::regex word(R"re("state":"([a-z]+)")re");
        std::size_t from = 0;
        while (!stopping) {
            const std::size_t at = stream.waitFor(mark, 100ms, from);
            if (at == std::string::npos) {
                continue;
            }
            const auto now = Clock::now();
            const std::size_t end = stream.waitFor("\n\n", 1s, at);
            std::smatch state;
            const std::string event = stream.received().substr(at, end - at);
            if (std::regex_search(event, state, word)) {
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    states.emplace_back(now, state[1].str());
                }
                arrived.notify_all();
            }
            from = end == std::string::npos ? at + mark.size() : end;
        }
    }

    EventStream stream;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<Clock::time_point, std::string>> states;
    std::thread reader;
};

// Viewers that read everything the stream brings, on one thread each.
class Viewers {
public:
    Viewers(int port, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            streams.push_back(std::make_unique<EventStream>(port));
        }
        for (auto& stream : streams) {
            readers.emplace_back([this, viewer = stream.get()] {
                while (!stopping) {
                    viewer->waitFor("\x01", 200ms, viewer->received().size());
                }
            });
        }
    }
    ~Viewers() {
        stopping = true;
        for (std::thread& reader : readers) {
            reader.join();
        }
    }
    Viewers(const Viewers&) = delete;
    Viewers& operator=(const Viewers&) = delete;

private:
    std::vector<std::unique_ptr<EventStream>> streams;
    std::atomic<bool> stopping{false};
    std::vector<std::thread> readers;
};

double cpuPercentOver(pid_t pid, std::chrono::seconds span) {
    const ProcessSample before = ProcessSample::of(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(span); // the measuring window itself
    const ProcessSample after = ProcessSample::of(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return 100 * (after.cpuSeconds - before.cpuSeconds) / seconds;
}

int waitForPort(const ScratchFolder& folder) {
    const std::regex opened(R"(rvc-web: open http://127\.0\.0\.1:([0-9]+)/)");
    std::smatch found;
    std::string out;
    if (!eventually(
            [&] {
                out = folder.read("out");
                return std::regex_search(out, found, opened);
            },
            10s)) {
        throw std::runtime_error("rvc-web did not start: " + folder.read("err"));
    }
    return std::stoi(found[1].str());
}

std::vector<double> latencies(int port, StateProbe& probe) {
    std::vector<double> samples;
    for (int i = 0; i < latencySamples; ++i) {
        const bool pausing = i % 2 == 0;
        const auto sent = Clock::now();
        if (command(port, pausing ? "pause" : "start").status != 200) {
            throw std::runtime_error("a command failed");
        }
        const auto at = probe.arrival(pausing ? "paused" : "cleaning", sent, 2s);
        samples.push_back(at ? std::chrono::duration<double, std::milli>(*at - sent).count()
                             : 2000.0);
    }
    return samples;
}

// A thousand connections and more, beside the program's own descriptors.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        throw std::runtime_error("getrlimit() failed");
    }
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        throw std::runtime_error("setrlimit() failed");
    }
}

int stopAndReport(const Settings& settings, ChildProcess& program) {
    program.signal(SIGTERM);
    const int status = program.wait(25s);
    GoalReport& report = GoalReport::instance();
    report.record({"exit status after SIGTERM", std::to_string(status), "143", status == 143});
    report.print(std::cout);
    return settings.check && !report.allMet() ? 1 : 0;
}

int run(const Settings& settings) {
    const ScratchFolder folder;
    ChildProcess program({settings.program, "--listen", "127.0.0.1:0"}, folder.file("out"),
                         folder.file("err"));
    const int port = waitForPort(folder);
    if (settings.hostile) {
        runHostile(program.pid(), port);
        return stopAndReport(settings, program);
    }
    if (command(port, "start").status != 200) {
        throw std::runtime_error("the robot does not start");
    }
    std::cout << "rvc-web on port " << port << ": the robot alone, cleaning, for " << window.count()
              << " s\n";
    const double alone = cpuPercentOver(program.pid(), window);

    StateProbe probe(port);
    const Viewers viewers(port, WebServer::maxStreams - 1);
    std::cout << WebServer::maxStreams << " viewers streaming for " << window.count() << " s\n";
    const double withViewers = cpuPercentOver(program.pid(), window);
    std::cout << latencySamples << " state changes\n";
    std::vector<double> samples = latencies(port, probe);
    const ProcessSample memory = ProcessSample::of(program.pid());

    GoalReport& report = GoalReport::instance();
    const double p50 = percentile(samples, 0.5);
    const double p99 = percentile(samples, 0.99);
    report.record({"command to state event at a viewer, p50 (ms)", formatFixed(p50, 2), "", true});
    report.record({"command to state event at a viewer, p99 (ms)", formatFixed(p99, 2),
                   "< " + formatFixed(latencyGoalMs, 0) + " ms", p99 < latencyGoalMs});
    report.record({"CPU, robot cleaning alone (% of a core)", formatFixed(alone, 2), "", true});
    report.record({"CPU, with 32 viewers (% of a core)", formatFixed(withViewers, 2), "", true});
    const double extra = withViewers - alone;
    report.record({"CPU of 32 viewers beside the robot (% of a core)", formatFixed(extra, 2),
                   "< " + formatFixed(viewersCpuGoalPercent, 0) + " %",
                   extra < viewersCpuGoalPercent});
    report.record({"resident memory with 32 viewers (MiB)",
                   formatFixed(static_cast<double>(memory.rssKiB) / 1024, 1), "< 32 MiB",
                   memory.rssKiB < memoryGoalKiB});
    report.record({"threads with 32 viewers", std::to_string(memory.threads), "", true});
    return stopAndReport(settings, program);
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--check") {
            settings.check = true;
        } else if (argument == "--hostile") {
            settings.hostile = true;
        } else if (settings.program.empty() && argument.rfind("--", 0) != 0) {
            settings.program = argument;
        } else {
            std::cerr << "usage: rvc-web-bench [--check] [--hostile] [RVC_WEB]\n";
            return 2;
        }
    }
    if (settings.program.empty()) {
        settings.program = RVC_WEB_PROGRAM;
    }
    try {
        raiseDescriptorLimit();
        return run(settings);
    } catch (const std::exception& error) {
        std::cerr << "rvc-web-bench: " << error.what() << '\n';
        return 1;
    }
}
