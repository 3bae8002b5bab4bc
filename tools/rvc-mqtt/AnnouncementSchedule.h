// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

// When the bridge announces its robots and how far it has come. On a
// connection an announcement of everything (configs, availability, states
// and maps) begins at once, whatever waited; asked for while one is under
// way, or sooner than `gap` after the last one began, it makes exactly one
// more once that gap has passed, however often it is asked. An
// announcement goes a step of robots at a time and stands still while
// paused (the connection's backlog is high). Takes the time from its
// caller; not thread-safe.
class AnnouncementSchedule {
public:
    using Clock = std::chrono::steady_clock;

    // Robots [begin, end) of an announcement; `last`: it is over with them.
    struct Step {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool last = false;
    };

    AnnouncementSchedule(Clock::duration gap, std::size_t robotsPerStep);

    void connected(Clock::time_point now);
    // Neither the one under way nor the one waiting is left.
    void disconnected();
    // `everything`: configs, availability, states and maps; else configs.
    void ask(bool everything, Clock::time_point now);
    void pause();
    void resume();
    // Begins the one waiting once its gap has passed.
    void beginWaiting(Clock::time_point now);

    bool underway() const { return current.underway; }
    bool everything() const { return current.everything; }
    bool runnable() const { return current.underway && !current.paused; }
    // When the one waiting may begin; nothing while none waits or one is
    // under way.
    std::optional<Clock::time_point> waitingUntil() const;

    // The next step of the one under way, of `robots` in all.
    Step step(std::size_t robots);

private:
    struct Announcement {
        bool underway = false;
        bool everything = false;
        bool paused = false;
        std::size_t next = 0; // the next robot's index
    };
    struct Waiting {
        bool asked = false;
        bool everything = false;
    };

    void begin(bool everything, Clock::time_point now);

    Clock::duration gap;
    std::size_t robotsPerStep;
    Announcement current;
    Waiting waiting;
    std::optional<Clock::time_point> lastBegan;
};
