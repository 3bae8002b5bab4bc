#pragma once

#include "UdpSocket.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <netinet/in.h>

// The plainest blocking exchange with the same framing as SimulatorClient: a
// payload of the message and a line feed, built once, one sendto, then
// recvfrom until a datagram from the destination arrives (at most 255 bytes,
// trailing line ends dropped). The figure every network benchmark is held
// against. Throws std::system_error when its socket cannot be set up.
class RawUdpClient {
public:
    RawUdpClient(std::uint16_t port, const std::string& message);

    // The reply's length after trimming; 0 for no reply within 2 seconds.
    std::size_t roundTrip();

private:
    UdpSocket socket;
    sockaddr_in destination;
    std::string payload;
};
