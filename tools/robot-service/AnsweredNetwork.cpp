#include "AnsweredNetwork.h"

#include "SimulatorAnswers.h"

#include <stdexcept>
#include <utility>

AnsweredNetwork::AnsweredNetwork(std::shared_ptr<AbstractNetwork> simulator,
                                 std::shared_ptr<AnswerClock> clock)
    : simulator(std::move(simulator)), clock(std::move(clock)) {
    if (!this->simulator) {
        throw std::invalid_argument("AnsweredNetwork: simulator is null");
    }
    if (!this->clock) {
        throw std::invalid_argument("AnsweredNetwork: clock is null");
    }
}

void AnsweredNetwork::connect() {
    simulator->connect();
}

// A message sent without waiting for its answer asks nothing of the clock.
void AnsweredNetwork::send(const std::string& message) {
    simulator->send(message);
}

std::string AnsweredNetwork::request(const std::string& message) {
    clock->asked(AnswerClock::Clock::now());
    std::string reply = simulator->request(message);
    if (isAnswerTo(message, reply)) {
        clock->answered();
    } else if (!reply.empty()) {
        clock->misanswered();
    }
    return reply;
}
