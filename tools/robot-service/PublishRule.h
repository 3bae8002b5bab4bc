#pragma once

#include "RobotStatus.h"
#include "RoomPicture.h"

#include <chrono>
#include <optional>

// When a robot's status or map is worth telling, the same for every program:
// a status when it changed, and again every `heartbeat` while the robot
// cleans; a map when the room changed, at most once a `mapPeriod` while the
// robot cleans, and at once when it is not cleaning (so the final room always
// goes out). Not thread-safe: one per robot and publisher.
class PublishRule {
public:
    using Clock = std::chrono::steady_clock;

    PublishRule(Clock::duration heartbeat, Clock::duration mapPeriod);
    virtual ~PublishRule() = default;

    bool stateDue(const RobotStatus& status, Clock::time_point now) const;
    void statePublished(const RobotStatus& status, Clock::time_point now);

    bool mapDue(const RoomPicture& picture, bool cleaning, Clock::time_point now) const;
    void mapPublished(const RoomPicture& picture, Clock::time_point now);

    // Forgets what was published, so that the next state and map are due.
    void reset();

private:
    Clock::duration heartbeat;
    Clock::duration mapPeriod;
    std::optional<RobotStatus> lastState;
    Clock::time_point lastStateAt;
    std::optional<RoomPicture> lastMap;
    Clock::time_point lastMapAt;
};
