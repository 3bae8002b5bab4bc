// Rapid power and cleaning cycles on a robot built from the real devices. The
// host calls do not wait for the loop to end, so every cycle leaves loop threads
// behind that are still starting, iterating or winding down when the next
// cycle begins; the robot must keep to one loop at a time all the same.

#include "CleaningController.h"
#include "DriveMotor.h"
#include "DustSensor.h"
#include "ObstacleSensor.h"
#include "RVC.h"
#include "SweepingUnit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Counts the threads inside a section at the same moment and keeps the most.
class Overlap final {
public:
    class Inside final {
    public:
        explicit Inside(Overlap& overlap) : overlap(overlap) {
            const int now = ++overlap.current;
            int most = overlap.most.load();
            while (now > most && !overlap.most.compare_exchange_weak(most, now)) {
            }
        }
        ~Inside() { --overlap.current; }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        Overlap& overlap;
    };

    int mostAtOnce() const { return most; }

private:
    std::atomic<int> current{0};
    std::atomic<int> most{0};
};

// Stands in for std::cout's buffer while the robot runs: drops the text and
// records whether two threads ever wrote at once. Only loop threads write.
class SilentConsole final : public std::streambuf {
public:
    int mostWritersAtOnce() const { return writers.mostAtOnce(); }

protected:
    int_type overflow(int_type c) override {
        const Overlap::Inside inside(writers);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* /*text*/, std::streamsize count) override {
        const Overlap::Inside inside(writers);
        return count;
    }

private:
    Overlap writers;
};

// What the network saw; shared with the test, so that it outlives the loops.
struct RequestLog {
    Overlap callers;
    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t requests = 0; // guarded by mutex

    std::size_t count() {
        const std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

    bool waitForMoreThan(std::size_t seen, milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, timeout, [&] { return requests > seen; });
    }
};

// Answers the obstacle request from a script, round robin. A short pause in
// each call widens the window in which a second loop would be caught.
class CountingNetwork final : public AbstractNetwork {
public:
    CountingNetwork(std::vector<std::string> replies, std::shared_ptr<RequestLog> log)
        : replies(std::move(replies)), log(std::move(log)) {}

    void connect() override {}
    void send(const std::string& /*message*/) override {}
    std::string request(const std::string& /*message*/) override {
        const Overlap::Inside inside(log->callers);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::size_t index = 0;
        {
            const std::lock_guard<std::mutex> lock(log->mutex);
            index = log->requests++;
        }
        log->arrived.notify_all();
        return replies[index % replies.size()];
    }

private:
    const std::vector<std::string> replies;
    const std::shared_ptr<RequestLog> log;
};

// Readings that never make the loop switch anything on (no avoidance), so the
// components are off whenever a stop has returned: clear ahead, blocked only
// beside or behind, a malformed reply, and all sides blocked, which makes the
// loop stop by itself.
const std::vector<std::string> script = {"OBSTACLE 0 0 0 0", "OBSTACLE 0 1 1 1", "",
                                         "OBSTACLE 0 1 0 1", "OBSTACLE 1 1 1 1"};

struct CycleFigures {
    int cyclesWithComponentOn = 0;
    int loopsNotSeen = 0;
    std::size_t requests = 0;
    double seconds = 0;
};

} // namespace

TEST(RobotCycleStress, RapidCyclesKeepOneLoopAndLeaveTheComponentsOff) {
    constexpr int cycles = 1000;
    auto silence = std::make_unique<SilentConsole>();
    auto log = std::make_shared<RequestLog>();
    std::shared_ptr<CleaningController> controller;
    CycleFigures figures;

    std::streambuf* const console = std::cout.rdbuf(silence.get());
    const auto start = steady_clock::now();
    {
        auto network = std::make_shared<CountingNetwork>(script, log);
        auto unit = std::make_shared<SweepingUnit>(network);
        auto dust = std::make_shared<DustSensor>(network);
        auto obstacle = std::make_shared<ObstacleSensor>(network);
        controller = std::make_shared<CleaningController>(std::make_shared<DriveMotor>(network),
                                                          unit, dust, obstacle);
        RVC robot(controller);
        const auto checkOff = [&] {
            if (unit->isOn() || dust->isOn() || obstacle->isOn()) {
                ++figures.cyclesWithComponentOn;
            }
        };
        // Lets the loop just started reach its first request before it is stopped.
        const auto awaitFirstRequest = [&](std::size_t before) {
            if (!log->waitForMoreThan(before, milliseconds(2000))) {
                ++figures.loopsNotSeen;
            }
        };
        for (int cycle = 0; cycle < cycles; ++cycle) {
            const bool letItIterate = cycle % 2 == 1;
            const bool restartWhileWindingDown = cycle % 4 >= 2;
            robot.powerOn();
            const std::size_t before = log->count();
            robot.startCleaning();
            if (letItIterate) {
                awaitFirstRequest(before);
            }
            robot.stopCleaning();
            checkOff();
            if (restartWhileWindingDown) {
                robot.startCleaning(); // the components stay off: no request
                robot.stopCleaning();
                checkOff();
            }
            robot.powerOff();
            checkOff();
        }
    }
    // Each loop thread ends at most about a second after its stop.
    const bool loopsEnded = controller->waitUntilIdle(milliseconds(5000));
    const int mostWritersAtOnce = silence->mostWritersAtOnce();
    if (loopsEnded) {
        std::cout.rdbuf(console);
    } else {
        static_cast<void>(silence.release()); // a loop thread may still write to it
    }
    figures.requests = log->count();
    figures.seconds = std::chrono::duration<double>(steady_clock::now() - start).count();

    ASSERT_TRUE(loopsEnded) << "a loop thread was still running 5 s after the last stop";
    EXPECT_EQ(log->callers.mostAtOnce(), 1) << "two loops asked for obstacles at once";
    EXPECT_LE(mostWritersAtOnce, 1) << "two loops wrote to the console at once";
    EXPECT_EQ(figures.cyclesWithComponentOn, 0);
    EXPECT_EQ(figures.loopsNotSeen, 0);
    EXPECT_GE(figures.requests, static_cast<std::size_t>(cycles / 2));
    std::printf("robot cycles: %d in %.2f s, %zu obstacle requests\n", cycles, figures.seconds,
                figures.requests);
}
