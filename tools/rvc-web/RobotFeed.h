#pragma once

#include "DeviceLines.h"
#include "EventHub.h"
#include "PeriodicWorker.h"
#include "PublishRule.h"
#include "RobotService.h"
#include "RunTimer.h"

#include <chrono>
#include <cstddef>

// Turns what the robot does into the page's events: "state" when the status
// changed and every 5 s while the robot cleans, each followed by "run" (the
// cleaning time of the run under way and of the last run), "map" (the room as
// SVG) when the room changed, at most once a second while it cleans, each
// followed by "floor" (how much of its floor is cleaned), "own-map" (the
// robot's own map as SVG, for the map strategy) and "own-floor" likewise, and
// "devices" when a device's latest line changed, at most once a second (for a
// robot whose devices' lines are told apart from others': `lines` given). The
// robot's listener only wakes the feed's own thread, which does the work.
//
// The destructor removes the listener and joins the thread.
class RobotFeed {
public:
    static constexpr auto heartbeat = std::chrono::seconds(5);
    static constexpr auto mapPeriod = std::chrono::seconds(1);
    static constexpr auto linesPeriod = std::chrono::seconds(1);

    RobotFeed(RobotService& robot, const DeviceLines* lines, EventHub& hub);
    virtual ~RobotFeed();
    RobotFeed(const RobotFeed&) = delete;
    RobotFeed& operator=(const RobotFeed&) = delete;
    RobotFeed(RobotFeed&&) = delete;
    RobotFeed& operator=(RobotFeed&&) = delete;

private:
    using Clock = std::chrono::steady_clock;

    PeriodicWorker::Next publish();
    // Publishes what is due; true when something waits for its period.
    bool publishDue(Clock::time_point now);

    RobotService& robot;
    const DeviceLines* lines;
    EventHub& hub;
    PublishRule rule{heartbeat, mapPeriod};
    RunTimer runs;
    PublishRule ownMapRule{heartbeat, mapPeriod};
    std::size_t linesPublished = 0;
    Clock::time_point linesAt;
    PeriodicWorker worker; // last: it calls on the members above
};
