#include "AnswerClock.h"

void AnswerClock::asked(Clock::time_point when) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!waitingSince) {
        waitingSince = when;
    }
    lastExchange = when;
}

void AnswerClock::answered(Clock::time_point when) {
    const std::lock_guard<std::mutex> lock(mutex);
    waitingSince.reset();
    lastExchange = when;
}

void AnswerClock::unanswered(Clock::time_point when) {
    const std::lock_guard<std::mutex> lock(mutex);
    lastExchange = when;
}

AnswerClock::Clock::duration AnswerClock::silence(Clock::time_point now) const {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!waitingSince || now < *waitingSince) {
        return Clock::duration::zero();
    }
    return now - *waitingSince;
}

AnswerClock::Clock::duration AnswerClock::quiet(Clock::time_point now) const {
    const std::lock_guard<std::mutex> lock(mutex);
    return now < lastExchange ? Clock::duration::zero() : now - lastExchange;
}
