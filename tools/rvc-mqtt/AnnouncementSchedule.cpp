// SPDX-License-Identifier: MIT
#include "AnnouncementSchedule.h"

#include <algorithm>

// Holds one announcement in progress and at most one request behind it. begin() starts the first
// and drops the second, step() moves `next` along until no robot is left, and beginWaiting() turns
// the request into an announcement when called after the gap.
AnnouncementSchedule::AnnouncementSchedule(Clock::duration gap, std::size_t robotsPerStep)
    : gap(gap), robotsPerStep(std::max<std::size_t>(robotsPerStep, 1)) {}

void AnnouncementSchedule::connected(Clock::time_point now) {
    begin(true, now);
}

void AnnouncementSchedule::disconnected() {
    // lastBegan stays: an ask() soon after still waits out the gap, which connected() skips.
    current = Announcement();
    waiting = Waiting();
}

void AnnouncementSchedule::ask(bool everything, Clock::time_point now) {
    if (current.underway || (lastBegan && now < *lastBegan + gap)) {
        waiting.asked = true;
        // A later request for configs alone does not narrow one for everything.
        waiting.everything = waiting.everything || everything;
        return;
    }
    begin(everything, now);
}

void AnnouncementSchedule::pause() {
    current.paused = true;
}

void AnnouncementSchedule::resume() {
    current.paused = false;
}

void AnnouncementSchedule::beginWaiting(Clock::time_point now) {
    const std::optional<Clock::time_point> from = waitingUntil();
    if (from && now >= *from) {
        begin(waiting.everything, now);
    }
}

std::optional<AnnouncementSchedule::Clock::time_point> AnnouncementSchedule::waitingUntil() const {
    if (!waiting.asked || current.underway) {
        return std::nullopt;
    }
    return lastBegan ? *lastBegan + gap : Clock::time_point::min();
}

AnnouncementSchedule::Step AnnouncementSchedule::step(std::size_t robots) {
    Step step;
    // With 10 robots and 4 a step: [0, 4), [4, 8), then [8, 10) as the last. With no robots the
    // first step is empty and the last.
    step.begin = std::min(current.next, robots);
    step.end = std::min(robots, step.begin + robotsPerStep);
    step.last = step.end == robots;
    current.next = step.end;
    current.underway = !step.last;
    return step;
}

void AnnouncementSchedule::begin(bool everything, Clock::time_point now) {
    // Also ends a pause, and restarts a half-done announcement at robot 0.
    current = Announcement();
    current.underway = true;
    current.everything = everything;
    waiting = Waiting();
    lastBegan = now;
}
