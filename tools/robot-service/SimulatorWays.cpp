// SPDX-License-Identifier: MIT
#include "SimulatorWays.h"

#include "AnsweredNetwork.h"
#include "SimulatorClient.h"
#include "SimulatorNetwork.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// The client names the call that the platform refused to set up its sockets,
// and errno, still that call's, says why.
std::shared_ptr<SimulatorClient> openClient(const std::string& host, int port) {
    errno = 0;
    try {
        return std::make_shared<SimulatorClient>(host, port);
    } catch (const std::system_error&) {
        throw;
    } catch (const std::runtime_error& refused) {
        const int reason = errno;
        if (reason == 0) {
            throw;
        }
        throw std::system_error(reason, std::generic_category(), refused.what());
    }
}

} // namespace

SimulatorWays::SimulatorWays(std::string host, int port, std::shared_ptr<AnswerClock> answers)
    : host(std::move(host)), port(port), answers(std::move(answers)) {
    if (!this->answers) {
        throw std::invalid_argument("SimulatorWays: answers is null");
    }
}

std::shared_ptr<AbstractNetwork> SimulatorWays::open() const {
    return std::make_shared<AnsweredNetwork>(
        std::make_shared<SimulatorNetwork>(openClient(host, port)), answers);
}

void requireAnswer(AbstractNetwork& way, const std::string& unanswered) {
    if (way.request("PING") != "OK") {
        throw std::runtime_error(unanswered);
    }
}
