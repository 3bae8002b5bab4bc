#include "RobotFeed.h"

#include "RobotJson.h"
#include "RoomSvgRenderer.h"

#include <iostream>

namespace {

// How often the feed looks again while the robot cleans or something waits
// for its period: well within the periods, a few wake-ups a second at most.
constexpr auto recheck = std::chrono::milliseconds(250);

std::optional<std::chrono::seconds> wholeSeconds(std::optional<RunTimer::Clock::duration> time) {
    if (!time) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(*time);
}

} // namespace

RobotFeed::RobotFeed(RobotService& robot, const DeviceLines* lines, EventHub& hub)
    : robot(robot), lines(lines), hub(hub) {
    worker = std::thread([this] { run(); });
    robot.setListener([this] { wake(); });
}

RobotFeed::~RobotFeed() {
    robot.setListener({});
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    woken.notify_all();
    worker.join();
}

void RobotFeed::wake() {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pending = true;
    }
    woken.notify_all();
}

void RobotFeed::run() noexcept {
    bool waiting = false;
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        if (waiting) {
            woken.wait_for(lock, recheck, [this] { return pending || stopping; });
        } else {
            woken.wait(lock, [this] { return pending || stopping; });
        }
        if (stopping) {
            break;
        }
        pending = false;
        lock.unlock();
        try {
            waiting = publishDue(Clock::now());
        } catch (const std::exception& error) {
            // A page that stops updating says so (the state's age shows);
            // the feed tries again at the next wake-up.
            std::cerr << "rvc-web: cannot publish the robot's events: " << error.what() << '\n';
            waiting = true;
        }
        lock.lock();
    }
}

bool RobotFeed::publishDue(Clock::time_point now) {
    const RobotStatus status = robot.status();
    const bool cleaning = status.activity == RobotStatus::Activity::cleaning;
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
            hub.publish("map", RoomSvgRenderer::render(*picture));
            rule.mapPublished(*picture, now);
        }
    }
    if (const auto own = robot.ownMapPicture()) {
        if (ownMapRule.mapDue(*own, cleaning, now)) {
            hub.publish("own-map", RoomSvgRenderer::render(*own));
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
