#include "RawUdpClient.h"

#include "Ipv4Address.h"
#include "LineEnds.h"

#include <array>
#include <chrono>
#include <string_view>

namespace {

constexpr std::size_t maxReplyBytes = 255;
constexpr std::chrono::milliseconds replyWait(2000);

} // namespace

RawUdpClient::RawUdpClient(std::uint16_t port, const std::string& message)
    : destination(loopbackAddress(port)), payload(message + '\n') {
    socket.setReceiveTimeout(replyWait);
}

std::size_t RawUdpClient::roundTrip() {
    static_cast<void>(socket.sendTo(payload, destination));
    std::array<char, maxReplyBytes> buffer{};
    for (;;) {
        sockaddr_in sender{};
        const ssize_t received = socket.receiveFrom(buffer.data(), buffer.size(), sender);
        if (received <= 0) {
            return 0;
        }
        if (sender.sin_port != destination.sin_port ||
            sender.sin_addr.s_addr != destination.sin_addr.s_addr) {
            continue;
        }
        return withoutTrailingLineEnds({buffer.data(), static_cast<std::size_t>(received)}).size();
    }
}
