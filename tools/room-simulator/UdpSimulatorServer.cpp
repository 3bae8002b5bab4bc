#include "UdpSimulatorServer.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Larger than any command, so that a longer datagram still reaches the
// handler as too long rather than cut to a valid command.
constexpr std::size_t receiveBufferSize = 2048;

[[noreturn]] void fail(const char* call) {
    throw std::runtime_error(std::string(call) +
                             " failed: " + std::generic_category().message(errno));
}

sockaddr_in socketAddress(const std::string& address, int port) {
    if (port < 0 || port > 65535) {
        throw std::invalid_argument("UdpSimulatorServer: port out of range");
    }
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1) {
        throw std::invalid_argument("UdpSimulatorServer: not an IPv4 address: " + address);
    }
    return result;
}

int boundSocket(const std::string& address, int port) {
    const sockaddr_in local = socketAddress(address, port);
    const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        fail("socket()");
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own type pun
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
        fail("bind()");
    }
    return descriptor;
}

int portOf(int descriptor) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own type pun
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        fail("getsockname()");
    }
    return ntohs(local.sin_port);
}

int newWakeup() {
    const int descriptor = ::eventfd(0, EFD_CLOEXEC);
    if (descriptor < 0) {
        fail("eventfd()");
    }
    return descriptor;
}

} // namespace

UdpSimulatorServer::UdpSimulatorServer(std::shared_ptr<AbstractCommandHandler> handler,
                                       const std::string& address, int port)
    : handler(std::move(handler)), boundAddress(address), socket(boundSocket(address, port)),
      wakeup(newWakeup()), boundPort(portOf(socket.get())) {
    if (!this->handler) {
        throw std::invalid_argument("UdpSimulatorServer: handler is null");
    }
    thread = std::thread(&UdpSimulatorServer::serve, this);
}

UdpSimulatorServer::~UdpSimulatorServer() {
    const std::uint64_t one = 1;
    // A failed write leaves the thread waiting for ever; eventfd refuses a
    // write only when its counter would overflow, which one write cannot do.
    [[maybe_unused]] const ssize_t written = ::write(wakeup.get(), &one, sizeof one);
    thread.join();
}

void UdpSimulatorServer::serve() noexcept {
    std::array<pollfd, 2> watched{};
    watched[0].fd = socket.get();
    watched[0].events = POLLIN;
    watched[1].fd = wakeup.get();
    watched[1].events = POLLIN;
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // poll cannot fail otherwise with two valid descriptors
        }
        if ((watched[1].revents & POLLIN) != 0) {
            return;
        }
        // An error state is taken by the receive too, so poll cannot spin on it.
        if (watched[0].revents != 0) {
            try {
                answerOne();
            } catch (...) {
                // Out of memory for one reply: drop that datagram, serve on.
            }
        }
    }
}

void UdpSimulatorServer::answerOne() {
    std::array<char, receiveBufferSize> buffer{};
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t received =
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own type
        // pun
        ::recvfrom(socket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                   // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
                   reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (received < 0) {
        return; // nothing there after all, or a transient error: wait again
    }
    const std::string datagram(buffer.data(), static_cast<std::size_t>(received));
    const std::string reply = handler->reply(datagram) + "\n";
    // A reply that cannot be sent is lost, as any datagram may be.
    [[maybe_unused]] const ssize_t sent =
        ::sendto(socket.get(), reply.data(), reply.size(), 0,
                 // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
                 reinterpret_cast<const sockaddr*>(&sender), senderLength);
}
