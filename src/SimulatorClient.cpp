#include "SimulatorClient.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t maxReplyBytes = 255;
constexpr int asyncReplySeconds = 1;
constexpr int syncReplySeconds = 2;

bool setReceiveTimeout(int socket, Clock::duration wait) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
    timeval timeout{};
    timeout.tv_sec = static_cast<decltype(timeout.tv_sec)>(micros / 1000000);
    timeout.tv_usec = static_cast<decltype(timeout.tv_usec)>(micros % 1000000);
    return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) == 0;
}

// A datagram socket, close-on-exec, whose every wait for a reply is bounded
// by the given receive time-out; -1, with `failedCall` naming the refused
// call, when the platform refuses one. The socket is closed again if the
// time-out cannot be set, so no unbounded wait can ever start on it.
int tryOpenUdpSocket(int seconds, const char*& failedCall) noexcept {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failedCall = "socket()";
        return -1;
    }
    if (!setReceiveTimeout(fd, std::chrono::seconds(seconds))) {
        // The failed set-up is what counts; a failing close adds nothing.
        static_cast<void>(::close(fd));
        failedCall = "setsockopt()";
        return -1;
    }
    return fd;
}

int openUdpSocket(int seconds) {
    const char* failedCall = "";
    const int fd = tryOpenUdpSocket(seconds, failedCall);
    if (fd < 0) {
        throw std::runtime_error(std::string(failedCall) + " failed");
    }
    return fd;
}

// A socket to take the place of one whose exchange went without its reply,
// so that the reply, should it still come, finds its port closed. It is bound
// to an ephemeral port while the socket it replaces still holds its own, so
// the two ports differ. -1 when the platform refuses.
int openReplacementSocket(int seconds) noexcept {
    const char* failedCall = "";
    const int fd = tryOpenUdpSocket(seconds, failedCall);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in anyPort{};
    anyPort.sin_family = AF_INET;
    anyPort.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&anyPort), sizeof(anyPort)) != 0) {
        static_cast<void>(::close(fd));
        return -1;
    }
    return fd;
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

// Replies carry no identifier, so a datagram already waiting when a request
// goes out (a duplicated reply, say) would pass for its answer; it is dropped
// first. A peer flooding the socket cannot hold the exchange past its deadline.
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

// Cuts a socket's receive time-out to what is left of a wait, and puts the
// full time-out back when it goes.
class ShortenedTimeout {
public:
    ShortenedTimeout(int socket, Clock::duration full) : socket(socket), full(full) {}
    ~ShortenedTimeout() {
        if (cut) {
            // Should this fail, later waits are only shorter, never unbounded.
            static_cast<void>(setReceiveTimeout(socket, full));
        }
    }
    ShortenedTimeout(const ShortenedTimeout&) = delete;
    ShortenedTimeout& operator=(const ShortenedTimeout&) = delete;

    // False when nothing is left of the wait or the time-out cannot be cut.
    bool cutTo(Clock::duration left) {
        if (left < std::chrono::microseconds(1)) {
            return false; // a zero time-out would mean waiting for ever
        }
        cut = true;
        return setReceiveTimeout(socket, left);
    }

private:
    int socket;
    Clock::duration full;
    bool cut = false;
};

std::string withoutTrailingLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The first datagram from the destination before the deadline, trimmed (an
// empty one gives the empty string); nothing when none came or the receive
// failed. The receive blocks on the socket's own time-out; only when part of
// the wait has gone (flushing, a signal, a datagram from another sender) is the
// time-out cut to what is left, so the common exchange costs no extra system
// call.
std::optional<std::string> receiveReply(int socket, const sockaddr_in& destination,
                                        Clock::time_point deadline, Clock::duration fullWait) {
    constexpr auto slack = std::chrono::milliseconds(10);
    ShortenedTimeout timeout(socket, fullWait);
    if (deadline - Clock::now() < fullWait - slack && !timeout.cutTo(deadline - Clock::now())) {
        return {};
    }
    std::array<char, maxReplyBytes> buffer{};
    for (;;) {
        sockaddr_in sender{};
        socklen_t senderLength = sizeof(sender);
        const ssize_t received = ::recvfrom(socket, buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received >= 0 && isSender(destination, sender, senderLength)) {
            return withoutTrailingLineEnds(
                std::string(buffer.data(), static_cast<std::size_t>(received)));
        }
        if (received < 0 && !interrupted()) {
            return {}; // the time-out passed, or the receive failed
        }
        if (!timeout.cutTo(deadline - Clock::now())) {
            return {};
        }
    }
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
    asyncSocket = Descriptor(openUdpSocket(asyncReplySeconds));
    syncSocket = Descriptor(openUdpSocket(syncReplySeconds));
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
    return udpRoundTrip(syncSocket, syncReplySeconds, message);
}

void SimulatorClient::workerLoop() {
    // Nothing may leave the thread: an exception here would end the process.
    try {
        std::string message;
        while (takeNextMessage(message)) {
            try {
                static_cast<void>(udpRoundTrip(asyncSocket, asyncReplySeconds, message));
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
std::string SimulatorClient::udpRoundTrip(Descriptor& socket, int replySeconds,
                                          const std::string& message) {
    const std::chrono::seconds wait(replySeconds);
    const auto deadline = Clock::now() + wait;
    const sockaddr_in destination = destinationAddress(host, port);
    discardWaitingDatagrams(socket.get(), deadline);
    sendDatagram(socket.get(), message + '\n', destination);
    std::optional<std::string> reply = receiveReply(socket.get(), destination, deadline, wait);
    if (!reply) {
        // A socket that cannot be replaced stays; the drain then still drops a
        // late reply that comes before the next request goes out.
        const int fresh = openReplacementSocket(replySeconds);
        if (fresh >= 0) {
            socket = Descriptor(fresh);
        }
        return {};
    }
    return *std::move(reply);
}
