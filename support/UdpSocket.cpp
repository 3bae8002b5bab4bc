#include "UdpSocket.h"

#include "Ipv4Address.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <sys/socket.h>
#include <sys/time.h>

namespace {

[[noreturn]] void throwSystemError(const char* call) {
    throw std::system_error(errno, std::generic_category(), std::string(call) + " failed");
}

} // namespace

UdpSocket::UdpSocket() : fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (fd.get() < 0) {
        throwSystemError("socket()");
    }
}

void UdpSocket::setReceiveTimeout(std::chrono::milliseconds timeout) {
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000) * 1000;
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) != 0) {
        throwSystemError("setsockopt()");
    }
}

std::uint16_t UdpSocket::bind(const sockaddr_in& local) {
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        throwSystemError("bind()");
    }
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        throwSystemError("getsockname()");
    }
    return ntohs(bound.sin_port);
}

std::uint16_t UdpSocket::bindLoopback() {
    return bind(loopbackAddress(0));
}

ssize_t UdpSocket::sendTo(std::string_view bytes, const sockaddr_in& to) const noexcept {
    return ::sendto(fd.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                    sizeof(to));
}

ssize_t UdpSocket::receiveFrom(char* buffer, std::size_t size, sockaddr_in& sender,
                               int flags) const noexcept {
    socklen_t length = sizeof(sender);
    return ::recvfrom(fd.get(), buffer, size, flags, reinterpret_cast<sockaddr*>(&sender), &length);
}
