// The shared code of the tests, the tools and the benchmarks (support/):
// line-end trimming, IPv4 addresses and the UDP socket owner.
#include "Ipv4Address.h"
#include "LineEnds.h"
#include "UdpSocket.h"

#include <array>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

struct Trim {
    std::string text;
    std::string trimmed;
};

// The result is copied into a std::string so that the comparison covers content and length, not a
// pointer.
class TrailingLineEnds : public ::testing::TestWithParam<Trim> {};

TEST_P(TrailingLineEnds, GoOthersStay) {
    EXPECT_EQ(std::string(withoutTrailingLineEnds(GetParam().text)), GetParam().trimmed);
}

// The cases show that CR and LF go in whatever order they end the text, so "\r\n\n\r" becomes
// empty, while a space, a leading "\n" or an inner "\r" stays. The last case gives explicit
// lengths because a plain literal would stop at the NUL: two bytes in, one NUL byte out.
INSTANTIATE_TEST_SUITE_P(Texts, TrailingLineEnds,
                         ::testing::Values(Trim{"", ""}, Trim{"\r\n\n\r", ""}, Trim{"OK", "OK"},
                                           Trim{"OK\n", "OK"}, Trim{"OK\r\n\r\n", "OK"},
                                           Trim{"\nOK", "\nOK"}, Trim{"O\rK\n", "O\rK"},
                                           Trim{"OK \n", "OK "},
                                           Trim{std::string("\0\n", 2), std::string("\0", 1)}));

TEST(Ipv4Address, TakesDottedDecimalOnly) {
    const sockaddr_in address = ipv4Address("10.1.2.3", 4567);
    EXPECT_EQ(address.sin_family, AF_INET);
    EXPECT_EQ(ntohs(address.sin_port), 4567);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), 0x0A010203U);
    EXPECT_TRUE(isIpv4Address("127.0.0.1"));
    // Both functions have to refuse the same texts, among them a trailing space and an octet above
    // 255.
    for (const char* bad : {"localhost", "", "1.2.3", "256.0.0.1", "::1", "1.2.3.4 "}) {
        EXPECT_FALSE(isIpv4Address(bad)) << bad;
        EXPECT_THROW(ipv4Address(bad, 1), std::invalid_argument) << bad;
    }
    const sockaddr_in loopback = loopbackAddress(80);
    EXPECT_EQ(ntohl(loopback.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(loopback.sin_port), 80);
}

TEST(UdpSocket, ExchangesDatagramsOnLoopbackAndNamesTheCallThatFailed) {
    UdpSocket server;
    UdpSocket client;
    const std::uint16_t port = server.bindLoopback();
    // With a timeout a lost datagram fails the test after two seconds instead of blocking it for
    // good.
    client.setReceiveTimeout(std::chrono::seconds(2));
    server.setReceiveTimeout(std::chrono::seconds(2));
    ASSERT_EQ(client.sendTo("PING\n", loopbackAddress(port)), 5);

    std::array<char, 16> buffer{};
    sockaddr_in sender{};
    ASSERT_EQ(server.receiveFrom(buffer.data(), buffer.size(), sender), 5);
    EXPECT_EQ(std::string(buffer.data(), 5), "PING\n");
    // The reply must go out before the next receive, which overwrites sender with the server's
    // address.
    ASSERT_EQ(server.sendTo("OK", sender), 2);
    ASSERT_EQ(client.receiveFrom(buffer.data(), buffer.size(), sender), 2);
    EXPECT_EQ(ntohs(sender.sin_port), port);

    UdpSocket second;
    try {
        // The server is still in scope and holds the port, so this bind has to fail.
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
    // The bound is 10 ms under the timeout to allow for a wait that ends slightly early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
}

} // namespace
