#pragma once

#include "FileDescriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

// A stand-in for the hardware simulator: a UDP socket on a loopback address,
// served by a thread of its own that records every datagram with its arrival
// time and answers as the test says. Replies may be delayed; the thread keeps
// receiving while they wait. Destruction stops the thread and drops replies
// not yet due.
class FakeSimulator final {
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
    using Responder = std::function<std::vector<Reply>(const Datagram&)>;

    static Responder silent() {
        return [](const Datagram&) {
            return std::vector<Reply>{};
        };
    }

    static Responder replyWith(std::string bytes,
                               std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        return [bytes = std::move(bytes), delay](const Datagram&) {
            return std::vector<Reply>{{bytes, delay}};
        };
    }

    static Responder echo() {
        return [](const Datagram& datagram) {
            return std::vector<Reply>{{datagram.payload, {}}};
        };
    }

    static sockaddr_in address(const std::string& host, std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
            throw std::invalid_argument("not an IPv4 address: " + host);
        }
        return address;
    }

    // A loopback port that nothing listens on (bound once, then released).
    static std::uint16_t closedPort() {
        const FakeSimulator probe(silent());
        return probe.port();
    }

    // Port 0 picks an ephemeral port. Throws std::system_error when the
    // address cannot be bound (a fixed port already taken, say).
    explicit FakeSimulator(Responder responder, std::uint16_t port = 0,
                           const std::string& host = "127.0.0.1")
        : socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)),
          wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), responder(std::move(responder)) {
        if (socket.get() < 0 || wake.get() < 0) {
            throw std::system_error(errno, std::generic_category(), "FakeSimulator setup");
        }
        sockaddr_in local = address(host, port);
        if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
            throw std::system_error(errno, std::generic_category(), "FakeSimulator bind");
        }
        socklen_t length = sizeof(local);
        if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            throw std::system_error(errno, std::generic_category(), "FakeSimulator getsockname");
        }
        boundPort = ntohs(local.sin_port);
        thread = std::thread([this] { serve(); });
    }

    ~FakeSimulator() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wakeUp();
        thread.join();
    }

    FakeSimulator(const FakeSimulator&) = delete;
    FakeSimulator& operator=(const FakeSimulator&) = delete;
    FakeSimulator(FakeSimulator&&) = delete;
    FakeSimulator& operator=(FakeSimulator&&) = delete;

    std::uint16_t port() const { return boundPort; }

    // Waits for a responder call in progress, so once this returns the old
    // responder (and whatever it refers to) is no longer used.
    void setResponder(Responder next) {
        const std::lock_guard<std::mutex> lock(answering);
        responder = std::move(next);
    }

    // Sends raw bytes from this simulator's socket, unasked, after a delay.
    void sendLater(const sockaddr_in& to, std::string bytes,
                   std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            scheduled.push_back({Clock::now() + delay, to, std::move(bytes)});
        }
        wakeUp();
    }

    std::vector<Datagram> datagrams() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

    std::vector<std::string> payloads() const {
        std::vector<std::string> result;
        for (const auto& datagram : datagrams()) {
            result.push_back(datagram.payload);
        }
        return result;
    }

    // When each reply (or unasked datagram) left, in sending order.
    std::vector<Clock::time_point> replyTimes() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return sent;
    }

    bool waitForDatagrams(std::size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return received.size() >= count; });
    }

    bool waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return sent.size() >= count; });
    }

private:
    struct Outgoing {
        Clock::time_point due;
        sockaddr_in to;
        std::string bytes;
    };

    void wakeUp() const {
        const std::uint64_t one = 1;
        static_cast<void>(::write(wake.get(), &one, sizeof(one)));
    }

    void serve() {
        try {
            while (waitForWork()) {
                receiveOne();
                sendDue();
            }
        } catch (...) {
            // A broken test double fails the test by its missing replies; the
            // thread must end quietly so the destructor's join returns.
        }
    }

    // Sleeps until a datagram comes, a reply falls due, or the simulator stops.
    bool waitForWork() {
        int timeoutMs = -1;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                return false;
            }
            if (!scheduled.empty()) {
                const auto next = std::min_element(
                    scheduled.begin(), scheduled.end(),
                    [](const Outgoing& a, const Outgoing& b) { return a.due < b.due; });
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(next->due - Clock::now());
                timeoutMs = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            }
        }
        std::array<pollfd, 2> entries{{{socket.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}}};
        if (::poll(entries.data(), entries.size(), timeoutMs) < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "FakeSimulator poll");
        }
        std::uint64_t count = 0;
        static_cast<void>(::read(wake.get(), &count, sizeof(count)));
        return true;
    }

    void receiveOne() {
        std::vector<char> buffer(65536);
        Datagram datagram{};
        socklen_t length = sizeof(datagram.sender);
        const ssize_t size = ::recvfrom(socket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&datagram.sender), &length);
        if (size < 0) {
            return;
        }
        datagram.arrival = Clock::now();
        datagram.payload.assign(buffer.data(), static_cast<std::size_t>(size));
        {
            const std::lock_guard<std::mutex> lock(mutex);
            received.push_back(datagram);
        }
        changed.notify_all();
        // The responder runs without the recording mutex, so it may schedule
        // datagrams on this or another simulator.
        const std::lock_guard<std::mutex> lock(answering);
        for (auto& reply : responder(datagram)) {
            const std::lock_guard<std::mutex> recording(mutex);
            scheduled.push_back(
                {datagram.arrival + reply.delay, datagram.sender, std::move(reply.bytes)});
        }
    }

    void sendDue() {
        std::vector<Outgoing> due;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            const auto now = Clock::now();
            const auto firstLater =
                std::stable_partition(scheduled.begin(), scheduled.end(),
                                      [now](const Outgoing& item) { return item.due <= now; });
            std::move(scheduled.begin(), firstLater, std::back_inserter(due));
            scheduled.erase(scheduled.begin(), firstLater);
        }
        std::stable_sort(due.begin(), due.end(),
                         [](const Outgoing& a, const Outgoing& b) { return a.due < b.due; });
        for (const auto& item : due) {
            static_cast<void>(::sendto(socket.get(), item.bytes.data(), item.bytes.size(), 0,
                                       reinterpret_cast<const sockaddr*>(&item.to),
                                       sizeof(item.to)));
            {
                const std::lock_guard<std::mutex> lock(mutex);
                sent.push_back(Clock::now());
            }
            changed.notify_all();
        }
    }

    FileDescriptor socket;
    FileDescriptor wake;
    std::uint16_t boundPort = 0;
    std::mutex answering; // held while the responder runs or is replaced
    Responder responder;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Datagram> received;
    std::vector<Clock::time_point> sent;
    std::vector<Outgoing> scheduled;
    bool stopping = false;
    std::thread thread;
};
