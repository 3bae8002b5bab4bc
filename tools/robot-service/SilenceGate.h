#pragma once

#include "AbstractNetwork.h"
#include "AnswerClock.h"

#include <chrono>
#include <memory>
#include <string>

// Passes every exchange on while the simulator answers; once the answer clock
// says it has answered nothing for `limit`, a request is answered with ""
// at once and a message is not sent, so that a robot whose simulator is known
// to be gone carries out its commands without waiting 2 s an exchange. It
// passes again as soon as the clock hears an answer on another way (a room
// reader's, say). Thread-safe when the network it wraps is.
class SilenceGate : public AbstractNetwork {
public:
    // Throws std::invalid_argument when either is empty.
    SilenceGate(std::shared_ptr<AbstractNetwork> simulator, std::shared_ptr<AnswerClock> clock,
                std::chrono::milliseconds limit);

    void connect() override;
    void send(const std::string& message) override;
    std::string request(const std::string& message) override;

private:
    bool isSilent() const;

    std::shared_ptr<AbstractNetwork> simulator;
    std::shared_ptr<AnswerClock> clock;
    std::chrono::milliseconds limit;
};
