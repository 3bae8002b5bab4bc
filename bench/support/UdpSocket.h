#pragma once

#include "FileDescriptor.h"

#include <cstdint>

#include <netinet/in.h>

// An IPv4 datagram socket, close-on-exec, closed by the destructor. Throws
// std::system_error when the platform refuses it.
class UdpSocket final {
public:
    UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    UdpSocket(UdpSocket&&) = delete;
    UdpSocket& operator=(UdpSocket&&) = delete;

    int get() const noexcept { return fd.get(); }

    // Bounds every blocking receive; throws std::system_error.
    void setReceiveTimeout(int milliseconds);
    // Binds to 127.0.0.1 on an ephemeral port and returns the port; throws
    // std::system_error.
    std::uint16_t bindLoopback();

private:
    FileDescriptor fd;
};

// The loopback address with the given port, in network byte order.
sockaddr_in loopbackAddress(std::uint16_t port);
