// SPDX-License-Identifier: MIT
#pragma once

#include "EventDescriptor.h"
#include "UdpSocket.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

// A lossy link between robots' clients and a simulator: a UDP relay on a
// loopback port of its own that passes each datagram on, loses it or holds
// it back for a while, as its rule says. Every client address gets a socket
// of its own toward the simulator, so the simulator's replies go back to the
// port that asked, as they would without the relay; the 32 clients heard
// from last keep theirs. One thread of its own,
// which the destructor stops and joins; held datagrams not yet due are lost.
// The constructor throws std::system_error when the platform refuses a
// socket or the thread.
class LossyRelay final {
public:
    enum class Way { request, reply };
    enum class Fate { pass, lose, hold };

    // Decides each datagram's fate, on the relay's thread: its way, its
    // bytes, and how many datagrams went that way before it. An exception
    // from it loses the datagram.
    using Rule = std::function<Fate(Way way, const std::string& datagram, std::size_t index)>;

    // A relay toward the simulator on 127.0.0.1:`simulatorPort`; a held
    // datagram goes on `hold` after it came.
    LossyRelay(std::uint16_t simulatorPort, Rule rule, std::chrono::milliseconds hold);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;
    LossyRelay(LossyRelay&&) = delete;
    LossyRelay& operator=(LossyRelay&&) = delete;

    // The loopback port the clients send to.
    std::uint16_t port() const { return ownPort; }

    // A rule that loses each datagram with the given chance in percent and
    // holds a reply now and then (one in `heldOneIn`, 0 for never), from a
    // seed.
    static Rule randomRule(double lossPercent, unsigned heldOneIn, std::uint32_t seed);

private:
    using Clock = std::chrono::steady_clock;
    struct Peer {
        sockaddr_in client;
        std::shared_ptr<UdpSocket> upstream;
    };
    struct Held {
        Clock::time_point due;
        std::shared_ptr<const UdpSocket> socket; // empty: the clients' side
        sockaddr_in to;
        std::string bytes;
    };

    void serve() noexcept;
    bool waitForWork(std::vector<int>& ready);
    void relay(const UdpSocket& from, const sockaddr_in* peerClient);
    std::shared_ptr<UdpSocket> upstreamFor(const sockaddr_in& client);
    void sendDue();

    const sockaddr_in simulator;
    const Rule rule;
    const std::chrono::milliseconds hold;
    UdpSocket downstream;
    std::uint16_t ownPort;
    EventDescriptor wake;
    // The relay's thread alone touches what follows once it runs.
    std::vector<Peer> peers; // the latest used last
    std::vector<Held> held;
    std::array<std::size_t, 2> counts{};
    std::array<char, 65536> buffer{};
    std::atomic<bool> stopping{false};
    std::thread thread;
};
