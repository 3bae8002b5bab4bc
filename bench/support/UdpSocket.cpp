#include "UdpSocket.h"

#include <cerrno>
#include <system_error>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

[[noreturn]] void throwSystemError(const char* call) {
    throw std::system_error(errno, std::generic_category(), call);
}

} // namespace

UdpSocket::UdpSocket() : fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (fd.get() < 0) {
        throwSystemError("socket");
    }
}

// Not const: it changes the socket, if not the object.
// NOLINTNEXTLINE(readability-make-member-function-const)
void UdpSocket::setReceiveTimeout(int milliseconds) {
    timeval timeout{};
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0) {
        throwSystemError("setsockopt");
    }
}

// NOLINTNEXTLINE(readability-make-member-function-const)
std::uint16_t UdpSocket::bindLoopback() {
    sockaddr_in address = loopbackAddress(0);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        throwSystemError("bind");
    }
    socklen_t length = sizeof(address);
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throwSystemError("getsockname");
    }
    return ntohs(address.sin_port);
}

sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}
