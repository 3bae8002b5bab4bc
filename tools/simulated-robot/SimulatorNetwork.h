#pragma once

#include "AbstractNetwork.h"
#include "SimulatorClient.h"

#include <memory>
#include <string>

// The devices' network when the robot runs against the simulator: request()
// is one synchronous exchange (the reply, or "" after 2 s without one), send()
// queues the text and returns at once. Thread-safe, as the client is.
class SimulatorNetwork final : public AbstractNetwork {
public:
    explicit SimulatorNetwork(std::shared_ptr<SimulatorClient> client);

    // Datagrams need no connection: nothing to do.
    void connect() override;
    void send(const std::string& message) override;
    std::string request(const std::string& message) override;

private:
    std::shared_ptr<SimulatorClient> client;
};
