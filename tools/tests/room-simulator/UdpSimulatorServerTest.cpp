/*
 * Drives UdpSimulatorServer over real loopback sockets. Binding to port 0 lets the system choose
 * the port, and server.port() tells the clients where to send. LengthHandler answers with the
 * number of bytes it was given, so a single reply shows both what reached the handler and what the
 * server added on the way back. The later tests cover constructions that have to throw instead of
 * leaving a server behind.
 */
#include "UdpSimulatorServer.h"

#include "AbstractCommandHandler.h"
#include "Ipv4Address.h"
#include "UdpSocket.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

// Echoes the datagram's length, so that a reply shows what arrived.
class LengthHandler : public AbstractCommandHandler {
public:
    std::string reply(const std::string& datagram) override {
        return "LENGTH " + std::to_string(datagram.size());
    }
};

// A client of the test's own, waiting up to 2 s for each reply.
class TestSocket {
public:
    TestSocket() { socket.setReceiveTimeout(std::chrono::seconds(2)); }

    std::string exchange(const std::string& payload, int port) {
        static_cast<void>(
            socket.sendTo(payload, loopbackAddress(static_cast<std::uint16_t>(port))));
        std::array<char, 512> buffer{};
        sockaddr_in sender{};
        const ssize_t received = socket.receiveFrom(buffer.data(), buffer.size(), sender);
        // A timeout or an error becomes an empty string, which no expected reply equals, so a lost
        // datagram fails the comparison.
        return received < 0 ? "" : std::string(buffer.data(), static_cast<std::size_t>(received));
    }

private:
    UdpSocket socket;
};

TEST(UdpSimulatorServer, RepliesToEachSenderWithALineFeed) {
    const UdpSimulatorServer server(std::make_shared<LengthHandler>(), "127.0.0.1", 0);
    TestSocket first;
    TestSocket second;
    // Five bytes are PING and its line feed, so the handler gets the datagram unstripped. Its own
    // text ends without a line feed: the one expected here is added by the server.
    EXPECT_EQ(first.exchange("PING\n", server.port()), "LENGTH 5\n");
    EXPECT_EQ(second.exchange("FIND_OBSTACLE\n", server.port()), "LENGTH 14\n");
    EXPECT_EQ(first.exchange("", server.port()), "LENGTH 0\n");
}

TEST(UdpSimulatorServer, OversizedDatagramReachesTheHandlerAsTooLong) {
    const UdpSimulatorServer server(std::make_shared<LengthHandler>(), "127.0.0.1", 0);
    TestSocket client;
    // Of the 5000 bytes the handler sees 2048, and the client still gets an answer.
    EXPECT_EQ(client.exchange(std::string(5000, 'A'), server.port()), "LENGTH 2048\n");
}

TEST(UdpSimulatorServer, PortZeroPicksAFreePort) {
    const UdpSimulatorServer first(std::make_shared<LengthHandler>(), "127.0.0.1", 0);
    const UdpSimulatorServer second(std::make_shared<LengthHandler>(), "127.0.0.1", 0);
    EXPECT_NE(first.port(), 0);
    EXPECT_NE(first.port(), second.port());
    EXPECT_EQ(first.address(), "127.0.0.1");
}

TEST(UdpSimulatorServer, PortInUseIsRefused) {
    const UdpSimulatorServer first(std::make_shared<LengthHandler>(), "127.0.0.1", 0);
    try {
        const UdpSimulatorServer second(std::make_shared<LengthHandler>(), "127.0.0.1",
                                        first.port());
        FAIL() << "bound twice";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "bind() failed: Address already in use");
    }
}

TEST(UdpSimulatorServer, BadAddressOrPortOrHandlerIsRefused) {
    const auto handler = std::make_shared<LengthHandler>();
    EXPECT_THROW(UdpSimulatorServer(handler, "localhost", 0), std::invalid_argument);
    // The largest port is 65535. Narrowed to 16 bits without a check, 70000 would become 4464.
    EXPECT_THROW(UdpSimulatorServer(handler, "127.0.0.1", 70000), std::invalid_argument);
    EXPECT_THROW(UdpSimulatorServer(nullptr, "127.0.0.1", 0), std::invalid_argument);
}

} // namespace
