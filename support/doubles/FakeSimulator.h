#pragma once

#include "EventDescriptor.h"
#include "UdpSocket.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

// A stand-in for the hardware simulator: a UDP socket on a loopback address,
// served by a thread of its own that records every datagram with its arrival
// time and answers as its responder says (an echo, a fixed reply, silence).
// Replies may be delayed; the thread keeps receiving while they wait.
// Destruction stops the thread and drops replies not yet due. Waiting for a
// number of datagrams wakes the waiter once, when they are there, so a
// benchmark may wait on thousands of them at no cost per datagram. The
// thread starts with the CPU set of the thread that builds the simulator.
class FakeSimulator {
public:
    using Clock = std::chrono::steady_clock;

    struct Datagram {
        std::string payload;
        Clock::time_point arrival;
        sockaddr_in sender;
    };

    struct Reply {
        std::string bytes;
        std::chrono::milliseconds delay{0};
    };

    // Decides the replies to one datagram; runs on the simulator's thread.
    // An exception from it drops that datagram's replies.
    using Responder = std::function<std::vector<Reply>(const Datagram&)>;

    static Responder silent();
    static Responder replyWith(std::string bytes,
                               std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    static Responder echo();

    // A loopback port that nothing listens on (bound once, then released).
    static std::uint16_t closedPort();

    // Port 0 picks an ephemeral port. Throws std::system_error when the
    // address cannot be bound (a fixed port already taken, say), and
    // std::invalid_argument for a host that is no IPv4 address.
    explicit FakeSimulator(Responder responder, std::uint16_t port = 0,
                           const std::string& host = "127.0.0.1");
    ~FakeSimulator();
    FakeSimulator(const FakeSimulator&) = delete;
    FakeSimulator& operator=(const FakeSimulator&) = delete;
    FakeSimulator(FakeSimulator&&) = delete;
    FakeSimulator& operator=(FakeSimulator&&) = delete;

    std::uint16_t port() const { return boundPort; }

    // Waits for a responder call in progress, so once this returns the old
    // responder (and whatever it refers to) is no longer used.
    void setResponder(Responder next);

    // Sends raw bytes from this simulator's socket, unasked, after a delay.
    void sendLater(const sockaddr_in& to, std::string bytes,
                   std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    std::vector<Datagram> datagrams() const;
    std::vector<std::string> payloads() const;
    std::size_t datagramCount() const;
    // When each reply (or unasked datagram) left, in sending order.
    std::vector<Clock::time_point> replyTimes() const;

    // True once `count` datagrams in all have arrived, false after the timeout.
    bool waitForDatagrams(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Outgoing {
        Clock::time_point due;
        sockaddr_in to;
        std::string bytes;
    };

    void wakeUp() const;
    void serve() noexcept;
    bool waitForWork();
    int millisecondsToNextReply() const;
    void receiveOne();
    void send(const sockaddr_in& to, const std::string& bytes);
    void sendDue();

    UdpSocket socket;
    EventDescriptor wake;
    std::uint16_t boundPort = 0;
    std::vector<char> buffer;
    std::mutex answering; // held while the responder runs or is replaced
    Responder responder;
    mutable std::mutex mutex;
    // Apart, so that a benchmark waiting for datagrams is not woken by replies.
    mutable std::condition_variable datagramsArrived;
    mutable std::condition_variable repliesSent;
    mutable std::multiset<std::size_t> awaitedDatagrams; // one entry a waiter
    std::vector<Datagram> received;
    std::vector<Clock::time_point> sent;
    std::vector<Outgoing> scheduled;
    bool stopping = false;
    std::thread thread;
};
