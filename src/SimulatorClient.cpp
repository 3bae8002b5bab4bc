#include "SimulatorClient.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t maxReplyBytes = 255;

// A datagram socket whose every wait for a reply is bounded by the given
// receive time-out. Closes the socket again if the time-out cannot be set, so
// no unbounded wait can ever start on it.
int openUdpSocket(int seconds) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket() failed");
    }
    timeval timeout{};
    timeout.tv_sec = seconds;
    timeout.tv_usec = 0;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0) {
        // The failed set-up is what gets reported; a failing close adds nothing.
        static_cast<void>(::close(fd));
        throw std::runtime_error("setsockopt() failed");
    }
    return fd;
}

// The receive time-out set on the socket when it was opened; zero if it cannot
// be read, which ends the exchange without waiting.
Clock::duration receiveTimeout(int socket) {
    timeval timeout{};
    socklen_t length = sizeof(timeout);
    if (::getsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length) != 0) {
        return Clock::duration::zero();
    }
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(timeout.tv_sec) +
                                                       std::chrono::microseconds(timeout.tv_usec));
}

sockaddr_in destinationAddress(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(static_cast<unsigned int>(port) & 0xFFFFU));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    return address;
}

bool isSender(const sockaddr_in& expected, const sockaddr_in& sender, socklen_t senderLength) {
    return senderLength >= sizeof(sockaddr_in) && sender.sin_family == AF_INET &&
           sender.sin_port == expected.sin_port &&
           sender.sin_addr.s_addr == expected.sin_addr.s_addr;
}

bool interrupted() {
    return errno == EINTR;
}

bool nothingWaiting() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// Replies carry no identifier, so a reply that came after its exchange gave up
// would pass for the answer to the next request; it is dropped before the next
// request goes out. A peer flooding the socket cannot hold the exchange past
// its deadline.
void discardWaitingDatagrams(int socket, Clock::time_point deadline) {
    std::array<char, maxReplyBytes> buffer{};
    while (Clock::now() < deadline) {
        if (::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT) < 0 && !interrupted()) {
            return;
        }
    }
}

void sendDatagram(int socket, const std::string& payload, const sockaddr_in& destination) {
    // A failed send goes unreported: the exchange waits for its reply all the
    // same and ends with the empty string.
    for (;;) {
        if (::sendto(socket, payload.data(), payload.size(), 0,
                     reinterpret_cast<const sockaddr*>(&destination), sizeof(destination)) >= 0 ||
            !interrupted()) {
            return;
        }
    }
}

// Waits until the socket is readable or the deadline passes; a signal does not
// shorten the wait.
bool waitReadable(int socket, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{socket, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && !interrupted()) {
            return false;
        }
    }
}

std::string withoutTrailingLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The first datagram from the destination before the deadline, trimmed; the
// empty string for none, for an empty one and for a failed receive.
std::string receiveReply(int socket, const sockaddr_in& destination, Clock::time_point deadline) {
    std::array<char, maxReplyBytes> buffer{};
    while (waitReadable(socket, deadline)) {
        sockaddr_in sender{};
        socklen_t senderLength = sizeof(sender);
        const ssize_t received = ::recvfrom(socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received < 0) {
            if (interrupted() || nothingWaiting()) {
                continue;
            }
            return {};
        }
        if (!isSender(destination, sender, senderLength)) {
            continue;
        }
        return withoutTrailingLineEnds(
            std::string(buffer.data(), static_cast<std::size_t>(received)));
    }
    return {};
}

} // namespace

SimulatorClient::Descriptor& SimulatorClient::Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd = other.release();
    }
    return *this;
}

int SimulatorClient::Descriptor::release() noexcept {
    return std::exchange(fd, -1);
}

void SimulatorClient::Descriptor::close() noexcept {
    if (fd >= 0) {
        // Nothing is left to retry on a failed close: the descriptor is gone
        // either way on Linux.
        static_cast<void>(::close(fd));
        fd = -1;
    }
}

// The host is taken by constant reference, like every text the client is given.
// NOLINTNEXTLINE(modernize-pass-by-value)
SimulatorClient::SimulatorClient(const std::string& host, int port) : host(host), port(port) {
    // A failure below destroys the sockets already opened, so each is closed
    // before the exception leaves.
    asyncSocket = Descriptor(openUdpSocket(1));
    syncSocket = Descriptor(openUdpSocket(2));
    running = true;
    // Started last, so the worker always finds both sockets open and running set.
    worker = std::thread(&SimulatorClient::workerLoop, this);
}

SimulatorClient::~SimulatorClient() {
    {
        // Cleared under the queue's mutex so the worker cannot test its wait
        // condition, miss the stop request and sleep for ever.
        const std::lock_guard<std::mutex> lock(queueMutex);
        running = false;
    }
    queueCondition.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
    asyncSocket.close();
    syncSocket.close();
}

void SimulatorClient::sendAsync(const std::string& message) {
    {
        const std::lock_guard<std::mutex> lock(queueMutex);
        pendingMessages.push(message);
    }
    queueCondition.notify_one();
}

std::string SimulatorClient::sendSync(const std::string& message) {
    const std::lock_guard<std::mutex> lock(syncMutex);
    return udpRoundTrip(syncSocket.get(), message);
}

void SimulatorClient::workerLoop() {
    // Nothing may leave the thread: an exception here would end the process.
    try {
        std::string message;
        while (takeNextMessage(message)) {
            try {
                static_cast<void>(udpRoundTrip(asyncSocket.get(), message));
            } catch (const std::exception&) {
                // Only building the datagram can fail, for want of memory; the
                // reply would have been dropped anyway, so the queue goes on.
            }
        }
    } catch (...) {
        // Only locking the queue can fail here: no message can be taken any
        // more, so the worker ends and the destructor's join returns.
    }
}

// Blocks until a message is queued or the client stops; false once the client
// has stopped and the queue is drained.
bool SimulatorClient::takeNextMessage(std::string& message) {
    std::unique_lock<std::mutex> lock(queueMutex);
    queueCondition.wait(lock, [this] { return !pendingMessages.empty() || !running; });
    if (pendingMessages.empty()) {
        return false;
    }
    message = std::move(pendingMessages.front());
    pendingMessages.pop();
    return true;
}

// Non-const on purpose: an exchange consumes the socket's receive queue.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::string SimulatorClient::udpRoundTrip(int socket, const std::string& message) {
    const auto deadline = Clock::now() + receiveTimeout(socket);
    const sockaddr_in destination = destinationAddress(host, port);
    discardWaitingDatagrams(socket, deadline);
    sendDatagram(socket, message + '\n', destination);
    return receiveReply(socket, destination, deadline);
}
