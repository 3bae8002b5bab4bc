#include "RawUdpClient.h"

#include <array>

#include <sys/socket.h>

namespace {

constexpr std::size_t maxReplyBytes = 255;
constexpr int replyWaitMilliseconds = 2000;

} // namespace

RawUdpClient::RawUdpClient(std::uint16_t port, const std::string& message)
    : destination(loopbackAddress(port)), payload(message + '\n') {
    socket.setReceiveTimeout(replyWaitMilliseconds);
}

std::size_t RawUdpClient::roundTrip() {
    static_cast<void>(::sendto(socket.get(), payload.data(), payload.size(), 0,
                               reinterpret_cast<const sockaddr*>(&destination),
                               sizeof(destination)));
    std::array<char, maxReplyBytes> buffer{};
    for (;;) {
        sockaddr_in sender{};
        socklen_t senderLength = sizeof(sender);
        const ssize_t received = ::recvfrom(socket.get(), buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received <= 0) {
            return 0;
        }
        if (sender.sin_port != destination.sin_port ||
            sender.sin_addr.s_addr != destination.sin_addr.s_addr) {
            continue;
        }
        auto length = static_cast<std::size_t>(received);
        while (length > 0 && (buffer.at(length - 1) == '\n' || buffer.at(length - 1) == '\r')) {
            --length;
        }
        return length;
    }
}
