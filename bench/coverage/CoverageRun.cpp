// SPDX-License-Identifier: MIT
#include "CoverageRun.h"

#include "AbstractCommandHandler.h"
#include "ClockedLossyLink.h"
#include "LossyRelay.h"
#include "ReachableFloor.h"
#include "RoomSimulator.h"
#include "SimulatedClock.h"
#include "SimulatedRobot.h"
#include "SimulatorClient.h"
#include "SimulatorNetwork.h"
#include "UdpSimulatorServer.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// How often, in simulated time, the run looks whether it is over.
constexpr auto lookEvery = std::chrono::minutes(1);
// Real time for the loop to come to rest once stopped: the exchanges of one
// iteration and the wind-down, each answered at once on loopback.
constexpr auto restWithin = std::chrono::seconds(20);

// A delayed reply: one in this many, held past the robot's 2 s wait.
constexpr unsigned heldOneIn = 100;
constexpr auto heldFor = std::chrono::milliseconds(2500);

bool startsWith(const std::string& datagram, const char* command) {
    return datagram.rfind(command, 0) == 0;
}

// The room simulator, sampling the coverage and the battery as each
// iteration begins (with its obstacle reading) and counting the moves
// backward.
class TracingRoom : public AbstractCommandHandler {
public:
    TracingRoom(const Room& room, std::optional<int> battery, std::shared_ptr<SimulatedClock> clock)
        : simulator(room, SimulatedBattery(battery)), reachable(room), clock(std::move(clock)),
          trace(reachable.count()) {}

    std::string reply(const std::string& datagram) override {
        std::string answer = simulator.reply(datagram);
        if (startsWith(datagram, "FIND_OBSTACLE")) {
            sample(true);
        } else if (startsWith(datagram, "MOVE_BACKWARD")) {
            const std::lock_guard<std::mutex> lock(mutex);
            ++backOffs;
        }
        return answer;
    }

    // Every cleaned cell is reachable (the robot stood on it), so the
    // simulator's count is the reachable floor cleaned.
    // The battery too, but at the end of the run: the robot's last STOP on
    // the dock charged a little, but that was no charge of the job.
    void sample(bool battery) {
        const std::size_t cleaned = simulator.cleanedCells();
        const auto now = clock->now();
        const std::optional<BatteryTrace::Sample> charge =
            battery ? BatteryTrace::fromReply(now, simulator.reply("BATTERY")) : std::nullopt;
        const std::lock_guard<std::mutex> lock(mutex);
        trace.record(now, cleaned);
        if (charge) {
            charges.record(*charge);
        }
        clean = cleaned == reachable.count();
    }

    bool isClean() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return clean;
    }

    CoverageRun::Result result(const Room::Position& start) const {
        const RoomPicture picture = simulator.picture();
        const std::lock_guard<std::mutex> lock(mutex);
        CoverageRun::Result result{trace, backOffs, false,
                                   picture.robotX == start.x && picture.robotY == start.y};
        result.battery = charges;
        return result;
    }

private:
    RoomSimulator simulator;
    const ReachableFloor reachable;
    const std::shared_ptr<SimulatedClock> clock;
    mutable std::mutex mutex;
    CoverageTrace trace;
    BatteryTrace charges;
    std::size_t backOffs = 0;
    bool clean = false;
};

bool isLossy(const CoverageRun::Settings& settings) {
    return settings.lossPercent != 0 || settings.delay;
}

LossyRelay::Rule ruleFor(const CoverageRun::Settings& settings) {
    return LossyRelay::randomRule(settings.lossPercent, settings.delay ? heldOneIn : 0,
                                  settings.seed);
}

// The robot on `simulator`, cleaning until the run is over.
CoverageRun::Result runOn(std::shared_ptr<AbstractNetwork> simulator, const Room& room,
                          const CoverageRun::Settings& settings,
                          const std::shared_ptr<SimulatedClock>& clock, TracingRoom& tracing) {
    SimulatedRobot robot(std::move(simulator), {},
                         RobotDrive{settings.strategy, clock, settings.seed});
    if (settings.keptMap) {
        robot.startFrom(*settings.keptMap);
    }
    if (settings.job) {
        robot.setJob(*settings.job);
    }
    robot.start();
    bool ended = false;
    while (!ended && clock->now() < settings.limit && !(settings.untilClean && tracing.isClean())) {
        const auto left =
            std::min<std::chrono::milliseconds>(lookEvery, settings.limit - clock->now());
        ended = robot.waitUntilIdle(left);
    }
    if (!robot.finish(restWithin)) {
        throw std::runtime_error("the robot did not come to rest");
    }
    tracing.sample(false); // the room as the run left it
    CoverageRun::Result result = tracing.result(room.robot());
    result.endedByItself = ended;
    const std::optional<OwnMap> own = robot.ownMap();
    result.endedLost = own && own->progress == OwnMap::Progress::lost;
    result.ownMap = own;
    return result;
}

} // namespace

CoverageRun::Result CoverageRun::run(const Room& room, const Settings& settings) {
    auto clock = std::make_shared<SimulatedClock>();
    auto tracing = std::make_shared<TracingRoom>(room, settings.battery, clock);
    if (isLossy(settings) && !settings.realTimeLink) {
        return runOn(std::make_shared<ClockedLossyLink>(tracing, ruleFor(settings), clock), room,
                     settings, clock, *tracing);
    }
    const UdpSimulatorServer server(tracing, "127.0.0.1", 0);
    std::unique_ptr<LossyRelay> relay;
    if (isLossy(settings)) {
        relay = std::make_unique<LossyRelay>(static_cast<std::uint16_t>(server.port()),
                                             ruleFor(settings), heldFor);
    }
    auto client =
        std::make_shared<SimulatorClient>(server.address(), relay ? relay->port() : server.port());
    return runOn(std::make_shared<SimulatorNetwork>(std::move(client)), room, settings, clock,
                 *tracing);
}
