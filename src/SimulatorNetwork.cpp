#include "SimulatorNetwork.h"

#include <stdexcept>
#include <utility>

SimulatorNetwork::SimulatorNetwork(std::shared_ptr<SimulatorClient> client)
    : client(std::move(client)) {
    if (!this->client) {
        throw std::invalid_argument("SimulatorNetwork: client is null");
    }
}

void SimulatorNetwork::connect() {}

void SimulatorNetwork::send(const std::string& message) {
    client->sendAsync(message);
}

std::string SimulatorNetwork::request(const std::string& message) {
    return client->sendSync(message);
}
