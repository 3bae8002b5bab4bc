// SPDX-License-Identifier: MIT
#include "LossyRelay.h"

#include "Ipv4Address.h"
#include "RetryingPoll.h"

#include <algorithm>
#include <random>
#include <utility>

#include <poll.h>
#include <sys/socket.h>

namespace {

constexpr std::size_t peersKept = 32;

bool sameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace

LossyRelay::LossyRelay(std::uint16_t simulatorPort, Rule rule, std::chrono::milliseconds hold)
    : simulator(loopbackAddress(simulatorPort)), rule(std::move(rule)), hold(hold),
      ownPort(downstream.bindLoopback()) {
    thread = std::thread(&LossyRelay::serve, this);
}

LossyRelay::~LossyRelay() {
    stopping = true;
    wake.notify();
    thread.join();
}

LossyRelay::Rule LossyRelay::randomRule(double lossPercent, unsigned heldOneIn,
                                        std::uint32_t seed) {
    auto random = std::make_shared<std::mt19937>(seed);
    return [=](Way way, const std::string&, std::size_t) {
        // The generator's own output, not a standard distribution, so that a
        // seed gives the same losses with every standard library.
        const double draw = static_cast<double>((*random)() % 1000000U) / 10000.0;
        if (draw < lossPercent) {
            return Fate::lose;
        }
        if (way == Way::reply && heldOneIn != 0 && (*random)() % heldOneIn == 0) {
            return Fate::hold;
        }
        return Fate::pass;
    };
}

void LossyRelay::serve() noexcept {
    std::vector<int> ready;
    while (!stopping) {
        try {
            if (!waitForWork(ready)) {
                continue;
            }
            // The replies first: a request may change the order of the peers.
            for (const int index : ready) {
                if (index > 0) {
                    const Peer peer = peers[static_cast<std::size_t>(index - 1)];
                    relay(*peer.upstream, &peer.client);
                }
            }
            if (!ready.empty() && ready.front() == 0) {
                relay(downstream, nullptr);
            }
            sendDue();
        } catch (...) {
            // No memory or no socket for a new client: what was being
            // relayed is lost, as any datagram may be on this link.
        }
    }
}

// Sleeps until a datagram comes on a socket or a held one falls due; the
// sockets ready (0 the clients' side, n the n-th peer's), none after a
// wake-up or a time-out.
bool LossyRelay::waitForWork(std::vector<int>& ready) {
    std::vector<pollfd> entries{{wake.descriptor(), POLLIN, 0}, {downstream.get(), POLLIN, 0}};
    for (const Peer& peer : peers) {
        entries.push_back({peer.upstream->get(), POLLIN, 0});
    }
    auto timeout = pollWithoutLimit;
    if (!held.empty()) {
        const auto next = std::min_element(
            held.begin(), held.end(), [](const Held& a, const Held& b) { return a.due < b.due; });
        timeout = std::max(std::chrono::milliseconds(0),
                           std::chrono::ceil<std::chrono::milliseconds>(next->due - Clock::now()));
    }
    ready.clear();
    if (retryingPoll(entries.data(), entries.size(), timeout) <= 0) {
        return false;
    }
    for (std::size_t index = 1; index < entries.size(); ++index) {
        if ((entries[index].revents & POLLIN) != 0) {
            ready.push_back(static_cast<int>(index - 1));
        }
    }
    return true;
}

// One datagram from the clients' side (peerClient empty) toward the
// simulator, or from the simulator back to the peer's client.
void LossyRelay::relay(const UdpSocket& from, const sockaddr_in* peerClient) {
    sockaddr_in sender{};
    const ssize_t size = from.receiveFrom(buffer.data(), buffer.size(), sender, MSG_DONTWAIT);
    if (size < 0) {
        return;
    }
    const std::string bytes(buffer.data(), static_cast<std::size_t>(size));
    const Way way = peerClient == nullptr ? Way::request : Way::reply;
    const std::shared_ptr<const UdpSocket> out =
        way == Way::request ? upstreamFor(sender) : nullptr;
    const sockaddr_in to = peerClient == nullptr ? simulator : *peerClient;
    const Fate fate = rule(way, bytes, counts[static_cast<std::size_t>(way)]++);
    if (fate == Fate::pass) {
        static_cast<void>((out ? *out : downstream).sendTo(bytes, to));
    } else if (fate == Fate::hold) {
        held.push_back({Clock::now() + hold, out, to, bytes});
    }
}

std::shared_ptr<UdpSocket> LossyRelay::upstreamFor(const sockaddr_in& client) {
    const auto found = std::find_if(peers.begin(), peers.end(), [&](const Peer& peer) {
        return sameAddress(peer.client, client);
    });
    Peer peer{client, nullptr};
    if (found != peers.end()) {
        peer = *found;
        peers.erase(found);
    } else {
        peer.upstream = std::make_shared<UdpSocket>();
        static_cast<void>(peer.upstream->bindLoopback());
        if (peers.size() == peersKept) {
            peers.erase(peers.begin());
        }
    }
    peers.push_back(peer);
    return peer.upstream;
}

void LossyRelay::sendDue() {
    const auto now = Clock::now();
    const auto due = std::stable_partition(held.begin(), held.end(),
                                           [&](const Held& entry) { return entry.due > now; });
    for (auto entry = due; entry != held.end(); ++entry) {
        static_cast<void>(
            (entry->socket ? *entry->socket : downstream).sendTo(entry->bytes, entry->to));
    }
    held.erase(due, held.end());
}
