#pragma once

#include "AbstractNetwork.h"

#include <chrono>
#include <memory>
#include <string>

// Asks again when a request goes unanswered (or gets a reply that is no
// answer, see isAnswerTo()), up to `attempts` times in all: for a reading
// that one lost datagram must not spoil, such as the demo's last look at the
// room. No attempt begins after `until`, when a request gets "" at once; so
// a request blocks for as many waits as it has attempts when the simulator
// has gone, and past `until` for one wait at most. Thread-safe when the
// network it wraps is.
class RetryingNetwork : public AbstractNetwork {
public:
    using Clock = std::chrono::steady_clock;

    // Throws std::invalid_argument when the network is empty or `attempts`
    // is less than 1.
    RetryingNetwork(std::shared_ptr<AbstractNetwork> simulator, int attempts,
                    Clock::time_point until = Clock::time_point::max());

    void connect() override;
    void send(const std::string& message) override;
    std::string request(const std::string& message) override;

private:
    std::shared_ptr<AbstractNetwork> simulator;
    int attempts;
    Clock::time_point until;
};
