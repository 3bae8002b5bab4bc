#include "UdpSocket.h"

#include "Ipv4Address.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

TEST(UdpSocket, ExchangesDatagramsOnLoopbackAndNamesTheCallThatFailed) {
    UdpSocket server;
    UdpSocket client;
    const std::uint16_t port = server.bindLoopback();
    client.setReceiveTimeout(std::chrono::seconds(2));
    server.setReceiveTimeout(std::chrono::seconds(2));
    ASSERT_EQ(client.sendTo("PING\n", loopbackAddress(port)), 5);

    std::array<char, 16> buffer{};
    sockaddr_in sender{};
    ASSERT_EQ(server.receiveFrom(buffer.data(), buffer.size(), sender), 5);
    EXPECT_EQ(std::string(buffer.data(), 5), "PING\n");
    ASSERT_EQ(server.sendTo("OK", sender), 2);
    ASSERT_EQ(client.receiveFrom(buffer.data(), buffer.size(), sender), 2);
    EXPECT_EQ(ntohs(sender.sin_port), port);

    UdpSocket second;
    try {
        second.bind(loopbackAddress(port));
        FAIL() << "bound twice";
    } catch (const std::system_error& error) {
        EXPECT_EQ(std::string(error.what()), "bind() failed: Address already in use");
    }
}

TEST(UdpSocket, ReceiveTimesOut) {
    UdpSocket socket;
    static_cast<void>(socket.bindLoopback());
    socket.setReceiveTimeout(std::chrono::milliseconds(50));
    std::array<char, 4> buffer{};
    sockaddr_in sender{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.receiveFrom(buffer.data(), buffer.size(), sender), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

} // namespace
