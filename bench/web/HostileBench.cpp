#include "HostileBench.h"

#include "GoalReport.h"
#include "Percentile.h"
#include "ProcessSample.h"
#include "WebServer.h"
#include "WebTestSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double answerGoalMs = 100;
constexpr long memoryGoalKiB = 64L * 1024;
constexpr long memoryReturnKiB = 16L * 1024;
constexpr int tries = 100;
constexpr auto streamWait = 30s;
constexpr std::size_t bigHead = 10UL * 1000 * 1000;
constexpr std::size_t bigBody = 195UL * 1024 * 1024;
constexpr std::size_t piece = 64UL * 1024;

// Clients of one kind, kept at their number: each second the ones the
// server closed connect again and send their request (for slow heads, one
// more byte to each).
class Crowd {
public:
    struct Kind {
        std::size_t count;
        std::string request; // empty: silent
        bool trickle;        // one byte a second after the request
        bool reconnect;
        int receiveBuffer;
    };

    Crowd(int port, Kind kind) : port(port), kind(std::move(kind)) {
        for (std::size_t i = 0; i < this->kind.count; ++i) {
            members.push_back(open());
        }
        keeper = std::thread([this] { keep(); });
    }
    ~Crowd() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        woken.notify_all();
        keeper.join();
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

private:
    std::unique_ptr<EventStream> open() const {
        return std::make_unique<EventStream>(port, kind.request, kind.receiveBuffer);
    }

    void keep() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!woken.wait_for(lock, 1s, [this] { return stopping; })) {
            for (auto& member : members) {
                const bool gone = (kind.trickle && !member->send("x")) ||
                                  (kind.reconnect && member->waitForClose(0ms));
                if (gone && kind.reconnect) {
                    member = open();
                }
            }
        }
    }

    const int port;
    const Kind kind;
    std::vector<std::unique_ptr<EventStream>> members;
    std::mutex mutex;
    std::condition_variable woken;
    bool stopping = false;
    std::thread keeper;
};

// Viewers that read everything, each on a thread of its own.
class ReadingViewers {
public:
    ReadingViewers(int port, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            streams.push_back(std::make_unique<EventStream>(port));
            if (streams.back()->waitFor("retry:", 5s) == std::string::npos) {
                throw std::runtime_error("a viewer did not get its stream");
            }
        }
        for (auto& stream : streams) {
            readers.emplace_back([this, viewer = stream.get()] {
                while (!stopping && !viewer->waitForClose(200ms)) {
                }
            });
        }
    }
    ~ReadingViewers() {
        stopping = true;
        for (std::thread& reader : readers) {
            reader.join();
        }
    }
    ReadingViewers(const ReadingViewers&) = delete;
    ReadingViewers& operator=(const ReadingViewers&) = delete;

private:
    std::vector<std::unique_ptr<EventStream>> streams;
    std::atomic<bool> stopping{false};
    std::vector<std::thread> readers;
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The page's requests, from fresh connections: p99 of each in ms.
std::pair<double, double> answerTimes(int port) {
    std::vector<double> states;
    std::vector<double> commands;
    for (int i = 0; i < tries; ++i) {
        auto start = Clock::now();
        const bool stated = request(port, "GET", "/api/state").status == 200;
        states.push_back(stated ? millisecondsSince(start) : 1e6);
        start = Clock::now();
        const bool commanded = command(port, "start").status == 200;
        commands.push_back(commanded ? millisecondsSince(start) : 1e6);
    }
    return {percentile(states, 0.99), percentile(commands, 0.99)};
}

// How long until a new viewer's stream opens; negative when it did not.
double streamOpens(int port) {
    const auto start = Clock::now();
    while (Clock::now() - start < streamWait) {
        EventStream viewer(port);
        if (viewer.status(5s) == 200) {
            return millisecondsSince(start);
        }
        std::this_thread::sleep_for(250ms); // the page's own pause between tries, shortened
    }
    return -1;
}

class Figures {
public:
    explicit Figures(pid_t program) : program(program), start(ProcessSample::of(program)) {}

    void sample() {
        const ProcessSample now = ProcessSample::of(program);
        maxThreads = std::max(maxThreads, now.threads);
    }
    void answers(const std::string& attack, std::pair<double, double> p99) {
        record("GET /api/state beside " + attack + ", p99 (ms)", p99.first);
        record("POST /api/command beside " + attack + ", p99 (ms)", p99.second);
        sample();
    }
    void stream(const std::string& attack, double opened) {
        report.record({"the page's stream opens beside " + attack + " (ms)",
                       opened < 0 ? "never" : formatFixed(opened, 0), "opens", opened >= 0});
    }
    void finish() {
        std::this_thread::sleep_for(2s); // for the memory given back to settle
        const ProcessSample end = ProcessSample::of(program);
        const auto mib = [](long kib) {
            return formatFixed(static_cast<double>(kib) / 1024, 1);
        };
        report.record({"resident memory at the start (MiB)", mib(start.rssKiB), "", true});
        report.record({"resident memory at its peak, through every attack (MiB)", mib(end.peakKiB),
                       "< 64 MiB", end.peakKiB < memoryGoalKiB});
        report.record({"resident memory after the attacks (MiB)", mib(end.rssKiB),
                       "within 16 MiB of the start", end.rssKiB - start.rssKiB < memoryReturnKiB});
        report.record({"threads at the start / at most under attack",
                       std::to_string(start.threads) + " / " + std::to_string(maxThreads),
                       "no more", maxThreads <= start.threads});
    }

private:
    void record(const std::string& name, double p99) {
        report.record({name, formatFixed(p99, 2), "< " + formatFixed(answerGoalMs, 0) + " ms",
                       p99 < answerGoalMs});
    }

    GoalReport& report = GoalReport::instance();
    pid_t program;
    ProcessSample start;
    long maxThreads = 0;
};

std::string head(int port, const std::string& method, const std::string& path) {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// Sends `first`, then pieces of `filler` until `total` went or the server
// closed the connection.
void flood(int port, const std::string& first, const std::string& filler, std::size_t total) {
    EventStream client(port, first, 0);
    for (std::size_t sent = 0; sent < total && client.send(filler); sent += filler.size()) {
    }
}

void bigHeads(int port, Figures& figures) {
    std::cout << "40 connections, each sending 10 MB of head\n";
    constexpr int connections = 40;
    std::vector<std::thread> senders;
    senders.reserve(connections);
    for (int i = 0; i < connections; ++i) {
        senders.emplace_back([port] {
            flood(port, head(port, "GET", "/api/state") + "X-Big: ", std::string(piece, 'a'),
                  bigHead);
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    figures.sample();
}

void bigChunkedBody(int port, Figures& figures) {
    std::cout << "a chunked body of 195 MiB\n";
    std::array<char, 32> size{};
    std::snprintf(size.data(), size.size(), "%zx\r\n", piece);
    flood(port,
          head(port, "POST", "/api/command") +
              "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
          size.data() + std::string(piece, 'a') + "\r\n", bigBody);
    figures.sample();
}

void beside(const std::string& attack, int port, Figures& figures, Crowd::Kind kind) {
    std::cout << attack << '\n';
    const Crowd crowd(port, std::move(kind));
    figures.answers(attack, answerTimes(port));
    figures.stream(attack, streamOpens(port));
}

} // namespace

void runHostile(pid_t program, int port) {
    if (command(port, "start").status != 200) {
        throw std::runtime_error("the robot does not start");
    }
    Figures figures(program);
    const std::string events = EventStream::requestFor(port);
    beside("1000 silent connections", port, figures, {1000, "", false, true, 0});
    beside("200 slow heads", port, figures,
           {200, head(port, "GET", "/api/state") + "X-Slow: ", true, true, 0});
    {
        std::cout << "32 viewers reading, ";
        auto reading = std::make_unique<ReadingViewers>(port, WebServer::maxStreams);
        const std::string attack = "200 clients holding refused streams";
        std::cout << attack << '\n';
        // Refused, they keep their end open; the server closes its own.
        const Crowd refused(port, {200, events, false, false, 0});
        figures.answers(attack, answerTimes(port));
        reading.reset(); // slots free again
        figures.stream(attack, streamOpens(port));
    }
    beside("32 viewers that never read", port, figures,
           {WebServer::maxStreams, events, false, false, 1024});
    bigHeads(port, figures);
    bigChunkedBody(port, figures);
    figures.finish();
}
