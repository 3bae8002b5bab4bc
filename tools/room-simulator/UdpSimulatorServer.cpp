#include "UdpSimulatorServer.h"

#include "Ipv4Address.h"
#include "RetryingPoll.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <poll.h>
#include <sys/socket.h>

namespace {

// Larger than any command, so that a longer datagram still reaches the
// handler as too long rather than cut to a valid command.
constexpr std::size_t receiveBufferSize = 2048;

sockaddr_in socketAddress(const std::string& address, int port) {
    if (port < 0 || port > 65535) {
        throw std::invalid_argument("UdpSimulatorServer: port out of range");
    }
    return ipv4Address(address, static_cast<std::uint16_t>(port));
}

} // namespace

UdpSimulatorServer::UdpSimulatorServer(std::shared_ptr<AbstractCommandHandler> handler,
                                       const std::string& address, int port)
    : handler(std::move(handler)), boundAddress(address) {
    if (!this->handler) {
        throw std::invalid_argument("UdpSimulatorServer: handler is null");
    }
    boundPort = socket.bind(socketAddress(address, port));
    thread = std::thread(&UdpSimulatorServer::serve, this);
}

UdpSimulatorServer::~UdpSimulatorServer() {
    stopRequest.notify();
    thread.join();
}

void UdpSimulatorServer::serve() noexcept {
    std::array<pollfd, 2> watched{};
    watched[0].fd = socket.get();
    watched[0].events = POLLIN;
    watched[1].fd = stopRequest.descriptor();
    watched[1].events = POLLIN;
    for (;;) {
        if (retryingPoll(watched.data(), watched.size(), pollWithoutLimit) < 0) {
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
    const ssize_t received = socket.receiveFrom(buffer.data(), buffer.size(), sender, MSG_DONTWAIT);
    if (received < 0) {
        return; // nothing there after all, or a transient error: wait again
    }
    const std::string datagram(buffer.data(), static_cast<std::size_t>(received));
    const std::string reply = handler->reply(datagram) + "\n";
    // A reply that cannot be sent is lost, as any datagram may be.
    static_cast<void>(socket.sendTo(reply, sender));
}
