#include "ListenAddress.h"

#include "UsageError.h"

#include <array>
#include <memory>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(ipv4->sin_addr.s_addr) >> 24U) == 127U;
    }
    if (address->sa_family == AF_INET6) {
        const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&ipv6->sin6_addr) != 0;
    }
    return false;
}

std::string numericOf(const sockaddr* address, socklen_t length) {
    std::array<char, NI_MAXHOST> text{};
    if (::getnameinfo(address, length, text.data(), text.size(), nullptr, 0, NI_NUMERICHOST) != 0) {
        return {};
    }
    return text.data();
}

} // namespace

ListenAddress ListenAddress::resolve(const std::string& option, const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0 || found == nullptr) {
        throw UsageError("option '" + option + "' names the host '" + host +
                         "', which does not resolve: " + ::gai_strerror(status));
    }
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> results(found, ::freeaddrinfo);
    ListenAddress address;
    address.numeric = numericOf(found->ai_addr, found->ai_addrlen);
    address.loopback = !address.numeric.empty();
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        address.loopback = address.loopback && isLoopback(entry->ai_addr);
    }
    if (address.numeric.empty()) {
        throw UsageError("option '" + option + "' names the host '" + host +
                         "', which has no numeric address");
    }
    return address;
}
