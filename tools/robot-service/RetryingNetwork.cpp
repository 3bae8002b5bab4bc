#include "RetryingNetwork.h"

#include "SimulatorAnswers.h"

#include <stdexcept>
#include <utility>

RetryingNetwork::RetryingNetwork(std::shared_ptr<AbstractNetwork> simulator, int attempts,
                                 Clock::time_point until)
    : simulator(std::move(simulator)), attempts(attempts), until(until) {
    if (!this->simulator) {
        throw std::invalid_argument("RetryingNetwork: simulator is null");
    }
    if (attempts < 1) {
        throw std::invalid_argument("RetryingNetwork: at least one attempt is needed");
    }
}

void RetryingNetwork::connect() {
    simulator->connect();
}

void RetryingNetwork::send(const std::string& message) {
    simulator->send(message);
}

std::string RetryingNetwork::request(const std::string& message) {
    std::string reply;
    for (int attempt = 0; attempt < attempts && Clock::now() < until; ++attempt) {
        reply = simulator->request(message);
        if (isAnswerTo(message, reply)) {
            return reply;
        }
    }
    return reply;
}
