#pragma once

#include <string>

// A listening host resolved with getaddrinfo: the numeric address of its
// first result, and whether every result is a loopback address.
struct ListenAddress {
    std::string numeric;
    bool loopback = false;

    // Throws UsageError naming `option` when `host` does not resolve.
    static ListenAddress resolve(const std::string& option, const std::string& host);
};
