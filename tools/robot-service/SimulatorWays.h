// SPDX-License-Identifier: MIT
#pragma once

#include "AbstractNetwork.h"
#include "AnswerClock.h"

#include <memory>
#include <string>

// Ways to one simulator, each on a client of its own, their answers noted on
// one answer clock: so that a request on one way never waits behind another.
// Thread-safe.
class SimulatorWays {
public:
    // Throws std::invalid_argument when the clock is empty.
    SimulatorWays(std::string host, int port, std::shared_ptr<AnswerClock> answers);

    // A new way. Throws std::system_error, naming the refused call and why,
    // when the platform refuses the client's sockets.
    std::shared_ptr<AbstractNetwork> open() const;

private:
    const std::string host;
    const int port;
    const std::shared_ptr<AnswerClock> answers;
};

// PINGs the simulator through `way`; throws std::runtime_error with
// `unanswered` when it does not answer OK.
void requireAnswer(AbstractNetwork& way, const std::string& unanswered);
