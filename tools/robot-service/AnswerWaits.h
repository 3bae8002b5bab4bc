#pragma once

#include "AbstractNetwork.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

// Passes every exchange on and adds up how long the requests that got an
// answer (see isAnswerTo()) took: the time a slow simulator made the robot
// wait, which a bound on the robot's own pace may grant it. Thread-safe when
// the network it wraps is.
class AnswerWaits : public AbstractNetwork {
public:
    using Clock = std::chrono::steady_clock;

    // Throws std::invalid_argument when the network is empty.
    explicit AnswerWaits(std::shared_ptr<AbstractNetwork> simulator);

    void connect() override;
    void send(const std::string& message) override;
    std::string request(const std::string& message) override;

    // The answered requests' time, in all, since construction.
    Clock::duration total() const;

private:
    std::shared_ptr<AbstractNetwork> simulator;
    std::atomic<Clock::rep> ticks{0};
};
