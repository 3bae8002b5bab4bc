#pragma once

#include "UdpSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A stand-in simulator on 127.0.0.1 and an ephemeral port, served by a thread
// of its own: it counts every datagram and, when it answers, sends the same
// bytes back to the sender at once. Its thread runs on the CPU given (below 0:
// wherever the scheduler puts it). The thread ends with the destructor, or by
// itself after five minutes, so a stuck benchmark cannot leave it running.
// Throws std::system_error when its socket or thread cannot be set up.
class UdpEchoServer final {
public:
    enum class Replies { echo, none };

    explicit UdpEchoServer(Replies replies = Replies::echo, int cpu = -1);
    ~UdpEchoServer();
    UdpEchoServer(const UdpEchoServer&) = delete;
    UdpEchoServer& operator=(const UdpEchoServer&) = delete;
    UdpEchoServer(UdpEchoServer&&) = delete;
    UdpEchoServer& operator=(UdpEchoServer&&) = delete;

    std::uint16_t port() const noexcept { return boundPort; }
    std::uint64_t received() const noexcept { return datagrams.load(); }

    // Blocks until `count` datagrams in all have arrived or the timeout
    // passes; true when they have. Only the arrival of that count wakes the
    // waiter, so waiting costs the server nothing per datagram. One waiter
    // at a time.
    bool waitForReceived(std::uint64_t count, std::chrono::milliseconds timeout);

private:
    void serve() noexcept;
    void noteDatagram();

    UdpSocket socket;
    std::uint16_t boundPort;
    Replies replies;
    int cpu;
    std::chrono::steady_clock::time_point endOfLife;
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> datagrams{0};
    std::mutex mutex;
    std::condition_variable arrived;
    std::atomic<std::uint64_t> awaited{0}; // 0: nobody waits
    std::thread thread;
};
