#include "SilenceGate.h"

#include <stdexcept>
#include <utility>

SilenceGate::SilenceGate(std::shared_ptr<AbstractNetwork> simulator,
                         std::shared_ptr<AnswerClock> clock, std::chrono::milliseconds limit)
    : simulator(std::move(simulator)), clock(std::move(clock)), limit(limit) {
    if (!this->simulator) {
        throw std::invalid_argument("SilenceGate: simulator is null");
    }
    if (!this->clock) {
        throw std::invalid_argument("SilenceGate: clock is null");
    }
}

void SilenceGate::connect() {
    simulator->connect();
}

void SilenceGate::send(const std::string& message) {
    if (!isSilent()) {
        simulator->send(message);
    }
}

std::string SilenceGate::request(const std::string& message) {
    return isSilent() ? std::string() : simulator->request(message);
}

bool SilenceGate::isSilent() const {
    return clock->silence(AnswerClock::Clock::now()) >= limit;
}
