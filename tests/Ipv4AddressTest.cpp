#include "Ipv4Address.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

TEST(Ipv4Address, TakesDottedDecimalOnly) {
    const sockaddr_in address = ipv4Address("10.1.2.3", 4567);
    EXPECT_EQ(address.sin_family, AF_INET);
    EXPECT_EQ(ntohs(address.sin_port), 4567);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), 0x0A010203U);
    EXPECT_TRUE(isIpv4Address("127.0.0.1"));
    for (const char* bad : {"localhost", "", "1.2.3", "256.0.0.1", "::1", "1.2.3.4 "}) {
        EXPECT_FALSE(isIpv4Address(bad)) << bad;
        EXPECT_THROW(ipv4Address(bad, 1), std::invalid_argument) << bad;
    }
    const sockaddr_in loopback = loopbackAddress(80);
    EXPECT_EQ(ntohl(loopback.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(loopback.sin_port), 80);
}

} // namespace
