// SPDX-License-Identifier: MIT
#include "ClockedLossyLink.h"

#include <stdexcept>
#include <utility>

using Fate = LossyRelay::Fate;
using Way = LossyRelay::Way;

// Stands in for a network by calling the simulator directly, while a rule decides the fate of each
// datagram in either direction. Both send and request ask fateOf about the request, call the
// simulator if it passes, then ask about the answer. Only request returns an answer or waits on
// the clock.
ClockedLossyLink::ClockedLossyLink(std::shared_ptr<AbstractCommandHandler> simulator,
                                   LossyRelay::Rule rule, std::shared_ptr<AbstractClock> clock)
    : simulator(std::move(simulator)), rule(std::move(rule)), clock(std::move(clock)) {
    // The parameters of the same names are moved from by now, so this-> is needed to test the
    // members.
    if (!this->simulator || !this->rule || !this->clock) {
        throw std::invalid_argument("ClockedLossyLink: simulator, rule or clock is empty");
    }
}

void ClockedLossyLink::connect() {}

void ClockedLossyLink::send(const std::string& message) {
    const std::string datagram = message + "\n";
    if (fateOf(Way::request, datagram) == Fate::pass) {
        const std::string answer = simulator->reply(datagram);
        // The fate is ignored, but asking still advances the reply count and the rule's state.
        static_cast<void>(fateOf(Way::reply, answer + "\n"));
    }
}

std::string ClockedLossyLink::request(const std::string& message) {
    const std::string datagram = message + "\n";
    if (fateOf(Way::request, datagram) == Fate::pass) {
        std::string answer = simulator->reply(datagram);
        if (fateOf(Way::reply, answer + "\n") == Fate::pass) {
            return answer;
        }
    }
    clock->sleepFor(replyWait);
    return {};
}

// A rule that throws loses the datagram, as on the relay.
Fate ClockedLossyLink::fateOf(Way way, const std::string& datagram) {
    const std::lock_guard<std::mutex> lock(mutex);
    std::size_t& index = way == Way::request ? requests : replies;
    try {
        // The index is advanced before the rule runs, so a datagram whose rule throws is counted
        // too.
        return rule(way, datagram, index++);
    } catch (...) {
        return Fate::lose;
    }
}
