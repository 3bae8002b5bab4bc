#pragma once

#include "FileDescriptor.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <netinet/in.h>
#include <sys/types.h>

// An IPv4 datagram socket, close-on-exec, closed by the destructor. The set-up
// calls throw std::system_error naming the call that failed ("bind() failed:
// Address already in use"); sending and receiving report as the system calls
// do, -1 with errno set.
class UdpSocket {
public:
    UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    UdpSocket(UdpSocket&&) = delete;
    UdpSocket& operator=(UdpSocket&&) = delete;

    int get() const noexcept { return fd.get(); }

    // Bounds every blocking receive.
    void setReceiveTimeout(std::chrono::milliseconds timeout);
    // Binds to the address (port 0: a free port) and returns the port bound.
    std::uint16_t bind(const sockaddr_in& local);
    // Binds to 127.0.0.1 on a free port and returns the port.
    std::uint16_t bindLoopback();

    // One datagram to the address; the bytes sent, or -1.
    ssize_t sendTo(std::string_view bytes, const sockaddr_in& to) const noexcept;
    // One datagram into the buffer, its sender noted; the bytes received, or
    // -1. `flags` as for recvfrom (MSG_DONTWAIT, say).
    ssize_t receiveFrom(char* buffer, std::size_t size, sockaddr_in& sender,
                        int flags = 0) const noexcept;

private:
    FileDescriptor fd;
};
