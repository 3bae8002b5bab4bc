#include "RobotFeed.h"

#include "RobotJson.h"
#include "RoomSvgRenderer.h"

#include <iostream>

namespace {

// How often the feed looks again while the robot cleans or something waits
// for its period: well within the periods, a few wake-ups a second at most.
constexpr auto recheck = std::chrono::milliseconds(250);

// The page says what is cleaned in its own words, from the "floor" events.
constexpr auto pageCoverage = RoomSvgRenderer::Coverage::leftOut;

std::optional<std::chrono::seconds> wholeSeconds(std::optional<RunTimer::Clock::duration> time) {
    if (!time) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(*time);
}

} // namespace

RobotFeed::RobotFeed(RobotService& robot, const DeviceLines* lines, EventHub& hub)
    : robot(robot), lines(lines), hub(hub), worker(recheck, [this] { return publish(); }) {
    robot.setListener([this] { worker.wake(); });
}

RobotFeed::~RobotFeed() {
    robot.setListener({});
}

// While the robot cleans or something waits for its period the feed looks
// again after a while; otherwise only when the robot tells of a change.
PeriodicWorker::Next RobotFeed::publish() {
    try {
        return publishDue(Clock::now()) ? PeriodicWorker::Next::afterPeriod
                                        : PeriodicWorker::Next::whenWoken;
    } catch (const std::exception& error) {
        // A page that stops updating says so (the state's age shows);
        // the feed tries again a little later.
        std::cerr << "rvc-web: cannot publish the robot's events: " << error.what() << '\n';
        return PeriodicWorker::Next::afterPeriod;
    }
}

bool RobotFeed::publishDue(Clock::time_point now) {
    const RobotStatus status = robot.status();
    const bool cleaning = RobotStatus::drives(status.activity);
    runs.observe(status.activity, now);
    if (rule.stateDue(status, now)) {
        hub.publish("state", RobotJson::state(status));
        rule.statePublished(status, now);
        hub.publish("run",
                    RobotJson::run(wholeSeconds(runs.current(now)), wholeSeconds(runs.last())));
    }
    bool waiting = cleaning;
    if (const auto picture = robot.picture()) {
        if (rule.mapDue(*picture, cleaning, now)) {
            hub.publish("map", RoomSvgRenderer::render(*picture, pageCoverage));
            hub.publish("floor", RobotJson::floor(*picture));
            rule.mapPublished(*picture, now);
        }
    }
    if (const auto own = robot.ownMapPicture()) {
        if (ownMapRule.mapDue(*own, cleaning, now)) {
            hub.publish("own-map", RoomSvgRenderer::render(*own, pageCoverage));
            hub.publish("own-floor", RobotJson::floor(*own));
            ownMapRule.mapPublished(*own, now);
        }
    }
    const std::size_t changes = lines == nullptr ? linesPublished : lines->changes();
    if (changes != linesPublished) {
        if (now - linesAt >= linesPeriod) {
            hub.publish("devices", RobotJson::devices(lines->latest()));
            linesPublished = changes;
            linesAt = now;
        } else {
            waiting = true;
        }
    }
    return waiting;
}
