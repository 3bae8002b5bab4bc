#include "AnswerWaits.h"

#include "SimulatorAnswers.h"

#include <stdexcept>
#include <utility>

AnswerWaits::AnswerWaits(std::shared_ptr<AbstractNetwork> simulator)
    : simulator(std::move(simulator)) {
    if (!this->simulator) {
        throw std::invalid_argument("AnswerWaits: simulator is null");
    }
}

void AnswerWaits::connect() {
    simulator->connect();
}

void AnswerWaits::send(const std::string& message) {
    simulator->send(message);
}

std::string AnswerWaits::request(const std::string& message) {
    const Clock::time_point asked = Clock::now();
    std::string reply = simulator->request(message);
    if (isAnswerTo(message, reply)) {
        ticks += (Clock::now() - asked).count();
    }
    return reply;
}

AnswerWaits::Clock::duration AnswerWaits::total() const {
    return Clock::duration(ticks.load());
}
