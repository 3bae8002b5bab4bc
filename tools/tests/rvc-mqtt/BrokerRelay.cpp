// SPDX-License-Identifier: MIT
#include "BrokerRelay.h"

#include "RetryingPoll.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries bytes between clients on one loopback port and a broker on another, with faults that a
// test switches on. The public setters only change flags under the mutex; one thread runs the poll
// loop, picks the flags up there and, while it lives, is alone in touching the connections. Client
// bytes go up unparsed, while broker bytes are gathered into whole MQTT packets so that a PUBACK
// can be dropped or held. The constructor binds the port before it starts the thread, and the
// destructor stops the thread through a pipe before it closes the descriptors.
constexpr unsigned char pubackType = 4;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

sockaddr* asGeneric(sockaddr_in& address) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's type pun
    return reinterpret_cast<sockaddr*>(&address);
}

// A single write may take only part of the bytes, so this goes on from where the last one stopped.
// Empty input succeeds without a write, which forwardToClient relies on when no packet is ready to
// pass.
bool writeAll(int to, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t put = ::write(to, bytes.data() + sent, bytes.size() - sent);
        if (put <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

// The size of the whole packet at the start of `bytes`, or 0 while it is
// not all there.
std::size_t packetSize(const std::string& bytes) {
    std::size_t remaining = 0;
    for (std::size_t i = 1; i < bytes.size() && i <= 4; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // The length follows the type byte in one to four bytes of seven bits each, the lowest
        // first; a set high bit says that another follows. For 0x30 0x81 0x01, the first gives 1
        // and the second 1 << 7, so 129 remain and the whole packet has 2 + 1 + 129 = 132 bytes.
        remaining |= static_cast<std::size_t>(byte & 0x7FU) << (7 * (i - 1));
        if ((byte & 0x80U) == 0) {
            const std::size_t size = i + 1 + remaining;
            return bytes.size() >= size ? size : 0;
        }
    }
    return 0;
}

} // namespace

BrokerRelay::BrokerRelay(int upstreamPort) : upstream(upstreamPort) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port; getsockname then writes the chosen one back into
    // this address.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, asGeneric(address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, asGeneric(address), &length) != 0 ||
        ::pipe2(stopPipe.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("the relay cannot listen");
    }
    listenPort = ntohs(address.sin_port);
    // Started last, because run() uses the listener and the pipe from its first turn.
    thread = std::thread([this] { run(); });
}

BrokerRelay::~BrokerRelay() {
    // The byte makes the pipe readable, which ends run(); without it the join would wait forever.
    // The connections can be closed here only after the join, since the thread works on them
    // without the lock.
    static_cast<void>(::write(stopPipe[1], "x", 1));
    thread.join();
    closeAll();
    ::close(listener);
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
}

void BrokerRelay::cut() {
    const std::lock_guard<std::mutex> lock(mutex);
    mode = Mode::cut;
    // The mode alone affects only new connections. Closing the open ones is left to the relay
    // thread, because `pairs` belongs to it.
    cutRequested = true;
}

void BrokerRelay::takeOverSessions() {
    const std::lock_guard<std::mutex> lock(mutex);
    takeOverRequested = true;
}

void BrokerRelay::restore() {
    const std::lock_guard<std::mutex> lock(mutex);
    mode = Mode::forward;
}

void BrokerRelay::silence() {
    const std::lock_guard<std::mutex> lock(mutex);
    mode = Mode::silent;
}

void BrokerRelay::dropAcknowledgements(bool drop) {
    const std::lock_guard<std::mutex> lock(mutex);
    dropping = drop;
}

void BrokerRelay::holdAcknowledgements(bool hold) {
    const std::lock_guard<std::mutex> lock(mutex);
    // Read anew for each batch from the broker, so it also affects open connections, whereas
    // `dropping` is copied into a connection when it is made.
    holding = hold;
}

std::vector<BrokerRelay::Clock::time_point> BrokerRelay::refused() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return refusedAt;
}

std::size_t BrokerRelay::accepted() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return acceptedCount;
}

void BrokerRelay::closeAll() {
    for (const Pair& pair : pairs) {
        ::close(pair.client);
        if (pair.server >= 0) {
            ::close(pair.server);
        }
    }
    pairs.clear();
}

void BrokerRelay::endSessions() {
    // An MQTT packet by hand: type 14 (DISCONNECT) in the high four bits, one byte remaining, then
    // the reason.
    const std::string sessionTakenOver("\xE0\x01\x8E", 3);
    for (const Pair& pair : pairs) {
        static_cast<void>(writeAll(pair.client, sessionTakenOver));
    }
    closeAll();
}

void BrokerRelay::accept() {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    if (mode == Mode::cut) {
        refusedAt.push_back(Clock::now());
        ::close(client);
        return;
    }
    ++acceptedCount;
    if (mode == Mode::silent) {
        // The server of -1 marks the pair as silent: run() polls neither side of it and never
        // releases anything to it.
        pairs.push_back({client, -1, false, {}, {}});
        return;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(upstream);
    if (server < 0 || ::connect(server, asGeneric(address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0) {
            ::close(server);
        }
        return;
    }
    pairs.push_back({client, server, dropping, {}, {}});
}

bool BrokerRelay::forwardToServer(Pair& pair) const {
    std::array<char, 65536> buffer{};
    const ssize_t got = ::read(pair.client, buffer.data(), buffer.size());
    return got > 0 &&
           writeAll(pair.server, std::string(buffer.data(), static_cast<std::size_t>(got)));
}

// Whole packets pass, but the acknowledgements dropped or held.
bool BrokerRelay::forwardToClient(Pair& pair) {
    std::array<char, 65536> buffer{};
    const ssize_t got = ::read(pair.server, buffer.data(), buffer.size());
    if (got <= 0) {
        return false;
    }
    // A read may end in the middle of a packet; the rest stays here until a later read completes
    // it.
    pair.fromServer.append(buffer.data(), static_cast<std::size_t>(got));
    bool hold = false;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Copied once, so that the lock is not held while writing to the client.
        hold = holding;
    }
    std::string passing;
    while (const std::size_t size = packetSize(pair.fromServer)) {
        const std::string packet = pair.fromServer.substr(0, size);
        pair.fromServer.erase(0, size);
        const bool acknowledgement = (static_cast<unsigned char>(packet[0]) >> 4U) == pubackType;
        if (acknowledgement && pair.dropAcknowledgements) {
            continue;
        }
        (acknowledgement && hold ? pair.held : passing) += packet;
    }
    return writeAll(pair.client, passing);
}

bool BrokerRelay::releaseHeld(Pair& pair) const {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // True also means that there was nothing to do, so that run() keeps the connection open.
        if (holding || pair.held.empty()) {
            return true;
        }
    }
    const bool written = writeAll(pair.client, pair.held);
    pair.held.clear();
    return written;
}

void BrokerRelay::run() {
    while (true) {
        {
            // Requests are served before the poll list is built, so that no closed descriptor gets
            // into it.
            const std::lock_guard<std::mutex> lock(mutex);
            if (cutRequested) {
                cutRequested = false;
                closeAll();
            }
            if (takeOverRequested) {
                takeOverRequested = false;
                endSessions();
            }
        }
        // The order matters below: the pipe is entry 0, the listener 1, and pair i has its client
        // at 2 + 2i and its server at 3 + 2i.
        std::vector<pollfd> watched{{stopPipe[0], POLLIN, 0}, {listener, POLLIN, 0}};
        for (const Pair& pair : pairs) {
            // A silent connection is never read: the client's bytes stay unanswered.
            watched.push_back({pair.server >= 0 ? pair.client : -1, POLLIN, 0});
            watched.push_back({pair.server, POLLIN, 0});
        }
        // The setters do not wake the poll, so the 50 ms bound how long a cut or a release waits
        // on a quiet relay.
        if (retryingPoll(watched.data(), watched.size(), std::chrono::milliseconds(50)) < 0 ||
            watched[0].revents != 0) {
            return;
        }
        // Only the pairs that were polled: accept() may add one.
        const std::size_t polled = pairs.size();
        if (watched[1].revents != 0) {
            accept();
        }
        for (std::size_t i = 0; i < polled; ++i) {
            Pair& pair = pairs[i];
            // A hangup also sets revents; the read then gets nothing and the pair counts as
            // closed.
            const bool open = (watched[2 + 2 * i].revents == 0 || forwardToServer(pair)) &&
                              (watched[3 + 2 * i].revents == 0 || forwardToClient(pair)) &&
                              (pair.server < 0 || releaseHeld(pair));
            if (!open) {
                ::close(pair.client);
                ::close(pair.server);
                // Only marked here and erased after the loop, since erasing now would shift the
                // later pairs away from their poll entries.
                pair.client = -1;
            }
        }
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [](const Pair& pair) { return pair.client < 0; }),
                    pairs.end());
    }
}
