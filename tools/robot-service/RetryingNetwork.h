#pragma once

#include "AbstractNetwork.h"

#include <memory>
#include <string>

// Asks again when a request goes unanswered, up to `attempts` times in all:
// for a reading that one lost datagram must not spoil, such as the demo's
// last look at the room. A request then blocks for as many waits as it has
// attempts when the simulator has gone. Thread-safe when the network it
// wraps is.
class RetryingNetwork : public AbstractNetwork {
public:
    // Throws std::invalid_argument when the network is empty or `attempts`
    // is less than 1.
    RetryingNetwork(std::shared_ptr<AbstractNetwork> simulator, int attempts);

    void connect() override;
    void send(const std::string& message) override;
    std::string request(const std::string& message) override;

private:
    std::shared_ptr<AbstractNetwork> simulator;
    int attempts;
};
