// SPDX-License-Identifier: MIT
// An hour of cleaning on simulated time: the robot the programs build (the
// simulator's devices on one SimulatorNetwork, a SimulatorClient, the room
// simulator's UDP server on loopback) cleans the built-in room for 3600
// iterations on a SimulatedClock, the whole process on one CPU. Beside it,
// the same hour's exchanges made bare: each request of the run, in order, as
// a plain blocking round trip to a fresh room.

#include "CleaningController.h"
#include "CpuPinning.h"
#include "GoalReport.h"
#include "MapParser.h"
#include "ObstacleSensor.h"
#include "RawUdpClient.h"
#include "RoomSimulator.h"
#include "SimulatedClock.h"
#include "SimulatorClient.h"
#include "SimulatorDriveMotor.h"
#include "SimulatorDustSensor.h"
#include "SimulatorNetwork.h"
#include "SimulatorSweepingUnit.h"
#include "Stopwatch.h"
#include "StreamRedirect.h"
#include "UdpSimulatorServer.h"

#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int iterations = 3600; // an hour, one iteration a second
constexpr double wallGoalSeconds = 1.0;

// Passes every exchange on, keeps the requests when asked to, and stops the
// controller at the obstacle reading after the hour's last iteration, so that
// the hour makes exactly its 3600 iterations.
class HourNetwork : public AbstractNetwork {
public:
    HourNetwork(std::shared_ptr<AbstractNetwork> simulator, bool keepRequests)
        : simulator(std::move(simulator)), keepRequests(keepRequests) {}

    void connect() override { simulator->connect(); }
    void send(const std::string& message) override { simulator->send(message); }
    std::string request(const std::string& message) override {
        if (message == "FIND_OBSTACLE" && ++readings == iterations + 1) {
            stopAtHourEnd();
        }
        if (keepRequests) {
            const std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(message);
        }
        return simulator->request(message);
    }

    // The obstacle readings taken; read once the loop has ended.
    int readingsTaken() const { return readings; }

    std::shared_ptr<CleaningController> controller; // set before the run
    std::vector<std::string> requests;

private:
    void stopAtHourEnd() { controller->stop(); }

    std::shared_ptr<AbstractNetwork> simulator;
    const bool keepRequests;
    std::mutex mutex;
    int readings = 0; // on the loop thread only
};

// Swallows the devices' report lines: the figure is the robot's, not the
// terminal's.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type character) override { return character; }
    std::streamsize xsputn(const char* /*text*/, std::streamsize count) override { return count; }
};

struct HourRun {
    double seconds = 0;
    bool ended = false;
    std::vector<std::string> requests;
};

// The hour on a fresh room; the requests kept when `keepRequests`.
HourRun cleanAnHour(bool keepRequests) {
    const UdpSimulatorServer server(std::make_shared<RoomSimulator>(MapParser::defaultRoom()),
                                    "127.0.0.1", 0);
    const auto client = std::make_shared<SimulatorClient>("127.0.0.1", server.port());
    const auto network =
        std::make_shared<HourNetwork>(std::make_shared<SimulatorNetwork>(client), keepRequests);
    const auto clock = std::make_shared<SimulatedClock>();
    network->controller = std::make_shared<CleaningController>(
        std::make_shared<SimulatorDriveMotor>(network),
        std::make_shared<SimulatorSweepingUnit>(network),
        std::make_shared<SimulatorDustSensor>(network), std::make_shared<ObstacleSensor>(network),
        CleaningController::Options{clock});
    HourRun run;
    const Stopwatch stopwatch;
    network->controller->turnOnDeviceComponents();
    network->controller->run();
    run.ended = network->controller->waitUntilIdle(std::chrono::hours(2));
    run.seconds = stopwatch.seconds();
    // The hour's iterations, and the one in which the stop came.
    run.ended = run.ended && network->readingsTaken() == iterations + 1 &&
                clock->elapsed() >= std::chrono::seconds(iterations);
    run.requests = std::move(network->requests);
    network->controller.reset();
    return run;
}

// The same requests, in the same order, as plain round trips to a fresh room.
double bareRoundTrips(const std::vector<std::string>& requests) {
    const UdpSimulatorServer server(std::make_shared<RoomSimulator>(MapParser::defaultRoom()),
                                    "127.0.0.1", 0);
    const auto port = static_cast<std::uint16_t>(server.port());
    std::map<std::string, RawUdpClient> clients;
    for (const std::string& request : requests) {
        clients.try_emplace(request, port, request);
    }
    const Stopwatch stopwatch;
    for (const std::string& request : requests) {
        benchmark::DoNotOptimize(clients.at(request).roundTrip());
    }
    return stopwatch.seconds();
}

void BM_SimulatedHour(benchmark::State& state) {
    const std::vector<int> cpus = allowedCpus();
    const ThreadPin pin(cpus.empty() ? -1 : cpus.back());
    NullBuffer discard;
    const StreamRedirect quiet(std::cout, &discard);
    const std::vector<std::string> requests = cleanAnHour(true).requests;
    HourRun hour;
    double bare = 0;
    for (auto _ : state) {
        hour = cleanAnHour(false);
        bare = bareRoundTrips(requests);
        state.SetIterationTime(hour.seconds);
    }
    state.counters["exchanges"] = static_cast<double>(requests.size());
    state.counters["bare_seconds"] = bare;
    GoalReport::instance().record(
        {"an hour of cleaning on simulated time, one CPU (wall)",
         formatFixed(hour.seconds, 3) + " s for " + std::to_string(requests.size()) + " exchanges",
         "<= 1 s", hour.ended && hour.seconds <= wallGoalSeconds});
    GoalReport::instance().record(
        {"the same hour's exchanges made bare (round trips alone)",
         formatFixed(bare, 3) + " s; robot / bare = " + formatFixed(hour.seconds / bare, 2), ""});
}
BENCHMARK(BM_SimulatedHour)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
