#include "UdpEchoServer.h"

#include "CpuPinning.h"

#include <array>
#include <cerrno>

#include <sys/socket.h>

namespace {

constexpr int stopCheckMilliseconds = 100;
constexpr std::size_t largestDatagram = 65536;
constexpr auto lifetime = std::chrono::minutes(5);

} // namespace

UdpEchoServer::UdpEchoServer(Replies replies, int cpu)
    : boundPort(socket.bindLoopback()), replies(replies), cpu(cpu),
      endOfLife(std::chrono::steady_clock::now() + lifetime) {
    socket.setReceiveTimeout(stopCheckMilliseconds);
    // Started last: the thread finds the socket bound and every member set.
    thread = std::thread(&UdpEchoServer::serve, this);
}

UdpEchoServer::~UdpEchoServer() {
    stopping = true;
    thread.join();
}

bool UdpEchoServer::waitForReceived(std::uint64_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    awaited = count;
    const bool reached = arrived.wait_for(lock, timeout, [&] { return datagrams >= count; });
    awaited = 0;
    return reached;
}

void UdpEchoServer::noteDatagram() {
    const std::uint64_t count = ++datagrams;
    const std::uint64_t target = awaited.load();
    if (target != 0 && count >= target) {
        // Taking the mutex orders this wake-up after the waiter's test.
        { const std::lock_guard<std::mutex> lock(mutex); }
        arrived.notify_all();
    }
}

void UdpEchoServer::serve() noexcept {
    if (cpu >= 0) {
        // Unpinned, the server still answers; only the figures get noisier.
        static_cast<void>(pinThisThread(cpu));
    }
    try {
        std::array<char, largestDatagram> buffer{};
        while (!stopping && std::chrono::steady_clock::now() < endOfLife) {
            // One blocking receive per datagram; the time-out only lets the
            // thread look at the stop flag.
            sockaddr_in sender{};
            socklen_t senderLength = sizeof(sender);
            const ssize_t length = ::recvfrom(socket.get(), buffer.data(), buffer.size(), 0,
                                              reinterpret_cast<sockaddr*>(&sender), &senderLength);
            if (length < 0) {
                continue;
            }
            if (replies == Replies::echo) {
                static_cast<void>(
                    ::sendto(socket.get(), buffer.data(), static_cast<std::size_t>(length), 0,
                             reinterpret_cast<const sockaddr*>(&sender), senderLength));
            }
            noteDatagram();
        }
    } catch (...) {
        // Only the mutex can throw; the server then stops answering and the
        // benchmark waiting on it runs into its deadline.
    }
}
