#pragma once

#include <cstdint>
#include <string>

#include <netinet/in.h>

// IPv4 socket addresses for the tests, the tools and the benchmarks.

// 127.0.0.1 with the given port.
sockaddr_in loopbackAddress(std::uint16_t port);

// A dotted-decimal IPv4 address with the given port; throws
// std::invalid_argument for anything else ("localhost" included).
sockaddr_in ipv4Address(const std::string& host, std::uint16_t port);

// Whether the text is a dotted-decimal IPv4 address.
bool isIpv4Address(const std::string& host);
