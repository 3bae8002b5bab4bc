#pragma once

#include <chrono>
#include <mutex>
#include <optional>

// Whether a simulator still answers, from the exchanges made with it anyway:
// what a robot's health is read from, without an exchange of its own. The
// silence is counted from the last answer, or from the first question asked
// after it, whichever is later: a simulator that nobody asks is not silent.
// Thread-safe.
class AnswerClock {
public:
    using Clock = std::chrono::steady_clock;
    // How long a simulator answers nothing before it counts as silent.
    static constexpr std::chrono::milliseconds silentAfter{3000};

    AnswerClock() = default;
    virtual ~AnswerClock() = default;
    AnswerClock(const AnswerClock&) = delete;
    AnswerClock& operator=(const AnswerClock&) = delete;

    // An exchange begins.
    void asked(Clock::time_point when);
    // An exchange ended with an answer.
    void answered();
    // An exchange ended with a reply that is no answer: as none, but the
    // silence is then told as such until the next answer.
    void misanswered();

    // How long the simulator has answered nothing it was asked.
    Clock::duration silence(Clock::time_point now) const;
    // Whether a reply that is no answer came since the last answer.
    bool heardNonsense() const;

private:
    mutable std::mutex mutex;
    std::optional<Clock::time_point> waitingSince; // asked, and not answered since
    bool nonsense = false;
};
