// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractClock.h"
#include "AbstractCommandHandler.h"
#include "AbstractNetwork.h"
#include "LossyRelay.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

// A lossy link between a robot's devices and its simulator on the run's own
// clock, in place of a relay on UDP: each request goes straight to the
// simulator unless the rule loses it, and each answer comes back unless the
// rule loses it or holds it (a held answer comes after the robot gave up on
// it, so it answers nothing). An exchange left without its answer returns
// the empty string having waited the robot's reply wait on the clock, as
// SimulatorClient's sendSync waits it in real time and then gives its socket
// up, so that the late answer never reaches a later exchange. A datagram
// sent without waiting (send()) is lost or delivered, its answer dropped.
// The rule sees each datagram as the relay would, with its line feed.
// Thread-safe: the rule is called under a lock of the link's own; the
// simulator is called outside it and must be thread-safe itself. Never
// throws but what the simulator or the clock throws.
class ClockedLossyLink : public AbstractNetwork {
public:
    // SimulatorClient's wait for the answer of one exchange.
    static constexpr std::chrono::seconds replyWait{2};

    // Throws std::invalid_argument when the simulator, the rule or the
    // clock is empty.
    ClockedLossyLink(std::shared_ptr<AbstractCommandHandler> simulator, LossyRelay::Rule rule,
                     std::shared_ptr<AbstractClock> clock);

    void connect() override;
    void send(const std::string& message) override;
    std::string request(const std::string& message) override;

private:
    LossyRelay::Fate fateOf(LossyRelay::Way way, const std::string& datagram);

    const std::shared_ptr<AbstractCommandHandler> simulator;
    const LossyRelay::Rule rule;
    const std::shared_ptr<AbstractClock> clock;
    std::mutex mutex; // guards the rule's state and the counts below
    std::size_t requests = 0;
    std::size_t replies = 0;
};
