#pragma once

#include <chrono>
#include <mutex>
#include <optional>

// Whether a simulator still answers, from the exchanges made with it anyway:
// what a robot's health is read from, without an exchange of its own. The
// silence is counted from the last answer, or from the first question asked
// after a time of no questions at all, whichever is later: a simulator that
// nobody asks is not silent, and one asked now and then (a check after a
// quiet time) is given its full wait. Thread-safe.
class AnswerClock {
public:
    using Clock = std::chrono::steady_clock;

    AnswerClock() = default;
    virtual ~AnswerClock() = default;
    AnswerClock(const AnswerClock&) = delete;
    AnswerClock& operator=(const AnswerClock&) = delete;

    // An exchange begins.
    void asked(Clock::time_point when);
    // An exchange ended with an answer, or without one.
    void answered(Clock::time_point when);
    void unanswered(Clock::time_point when);

    // How long the simulator has answered nothing it was asked.
    Clock::duration silence(Clock::time_point now) const;
    // How long nothing has been exchanged (from the last exchange's end, or
    // since the clock was made).
    Clock::duration quiet(Clock::time_point now) const;

private:
    mutable std::mutex mutex;
    std::optional<Clock::time_point> waitingSince; // asked, and not answered since
    Clock::time_point lastExchange = Clock::now();
};
