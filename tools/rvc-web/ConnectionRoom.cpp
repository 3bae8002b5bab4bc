// SPDX-License-Identifier: MIT
#include "ConnectionRoom.h"

#include <algorithm>
#include <tuple>

namespace {

// Decides whether a new connection gets a place among those held, and which of them must go for
// it. place() checks the address's own limit before the total, and leastProgress() picks the
// lowest by progressOf() among those that spared() does not protect. Nothing is kept between
// calls, and the index returned is one into `held` as passed in.
bool spared(const ConnectionRoom::Standing& standing, ConnectionRoom::Clock::time_point now) {
    using Stage = ConnectionRoom::Stage;
    const auto waited = now - standing.since;
    return standing.stage == Stage::answering ||
           (standing.stage == Stage::head && waited < ConnectionRoom::headGrace) ||
           (standing.answeredBefore && standing.stage == Stage::silent &&
            waited < ConnectionRoom::keptGrace);
}

// Lower is less progress: evicted first.
auto progressOf(const ConnectionRoom::Standing& standing) {
    // Compared from left to right: a connection never answered goes before any answered one, then
    // the lower stage, then the earlier `since`.
    return std::make_tuple(standing.answeredBefore, static_cast<int>(standing.stage),
                           standing.since);
}

} // namespace

ConnectionRoom::ConnectionRoom(std::size_t total, std::size_t perAddress)
    : total(total), perAddress(perAddress) {}

ConnectionRoom::Verdict ConnectionRoom::place(const std::vector<Standing>& held,
                                              const std::string& address,
                                              Clock::time_point now) const {
    const auto fromAddress = static_cast<std::size_t>(
        std::count_if(held.begin(), held.end(),
                      [&](const Standing& standing) { return standing.address == address; }));
    std::optional<std::size_t> evict;
    if (fromAddress >= perAddress) {
        // At its own limit an address can only displace its own connections, even when the total
        // is reached too.
        evict = leastProgress(held, address, now);
    } else if (held.size() >= total) {
        // The empty address lifts the filter, so any address may lose a connection.
        evict = leastProgress(held, {}, now);
    } else {
        return {true, std::nullopt};
    }
    // When all candidates are spared, nothing is evicted and the newcomer is refused.
    return {evict.has_value(), evict};
}

std::optional<std::size_t> ConnectionRoom::leastProgress(const std::vector<Standing>& held,
                                                         const std::string& address,
                                                         Clock::time_point now) const {
    std::optional<std::size_t> least;
    for (std::size_t index = 0; index < held.size(); ++index) {
        const Standing& standing = held[index];
        if ((!address.empty() && standing.address != address) || spared(standing, now)) {
            continue;
        }
        if (!least || progressOf(standing) < progressOf(held[*least])) {
            least = index;
        }
    }
    return least;
}
