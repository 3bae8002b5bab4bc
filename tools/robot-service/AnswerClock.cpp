#include "AnswerClock.h"

void AnswerClock::asked(Clock::time_point when) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!waitingSince) {
        waitingSince = when;
    }
}

void AnswerClock::answered() {
    const std::lock_guard<std::mutex> lock(mutex);
    waitingSince.reset();
    nonsense = false;
}

void AnswerClock::misanswered() {
    const std::lock_guard<std::mutex> lock(mutex);
    nonsense = true;
}

bool AnswerClock::heardNonsense() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return nonsense;
}

AnswerClock::Clock::duration AnswerClock::silence(Clock::time_point now) const {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!waitingSince || now < *waitingSince) {
        return Clock::duration::zero();
    }
    return now - *waitingSince;
}
