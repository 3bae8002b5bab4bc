#pragma once

#include "AbstractNetwork.h"
#include "AnswerClock.h"

#include <memory>
#include <string>

// Passes every exchange on to another network and notes each request on a
// clock: its start, and its answer if one came (a reply that is no answer to
// the request, see isAnswerTo(), counts as none). Several
// networks to one simulator (the robot's, the room reader's) may share the
// clock. Thread-safe when the network it wraps is.
class AnsweredNetwork : public AbstractNetwork {
public:
    // Throws std::invalid_argument when either is empty.
    AnsweredNetwork(std::shared_ptr<AbstractNetwork> simulator, std::shared_ptr<AnswerClock> clock);

    void connect() override;
    void send(const std::string& message) override;
    std::string request(const std::string& message) override;

private:
    std::shared_ptr<AbstractNetwork> simulator;
    std::shared_ptr<AnswerClock> clock;
};
