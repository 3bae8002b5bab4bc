#include "CommandLine.h"

#include "UsageError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

CommandLine::CommandLine(const std::vector<Flag>& own, const std::vector<std::string>& arguments) {
    // Every program takes --help; its --version StandardFlags answers before.
    std::vector<Flag> known = own;
    known.push_back({"--help", false});
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i] == "-h" ? "--help" : arguments[i];
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto flag = std::find_if(known.begin(), known.end(),
                                       [&](const Flag& entry) { return entry.name == name; });
        if (flag == known.end()) {
            throw UsageError(name.rfind("--", 0) == 0 ? "unknown option '" + name + "'"
                                                      : "unexpected argument '" + argument + "'");
        }
        if (given.count(name) != 0) {
            throw UsageError("option '" + name + "' given twice");
        }
        std::string value;
        if (equals != std::string::npos) {
            if (!flag->takesValue) {
                throw UsageError("option '" + name + "' takes no value");
            }
            value = argument.substr(equals + 1);
        } else if (flag->takesValue) {
            if (i + 1 == arguments.size()) {
                throw UsageError("option '" + name + "' needs a value");
            }
            value = arguments[++i];
        }
        given.emplace(name, std::move(value));
    }
}

bool CommandLine::has(const std::string& name) const {
    return given.count(name) != 0;
}

std::optional<std::string> CommandLine::value(const std::string& name) const {
    const auto found = given.find(name);
    return found == given.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::optional<std::string> CommandLine::path(const std::string& name) const {
    auto text = value(name);
    if (text && text->empty()) {
        throw UsageError("option '" + name + "' wants a file name, not an empty one");
    }
    return text;
}

int CommandLine::integer(const std::string& name, int minimum, int maximum, int fallback) const {
    const auto text = value(name);
    return text ? parseInteger(name, *text, minimum, maximum) : fallback;
}

int CommandLine::parseInteger(const std::string& name, const std::string& text, int minimum,
                              int maximum) {
    const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    errno = 0;
    const long number = digitsOnly ? std::strtol(text.c_str(), nullptr, 10) : -1;
    if (!digitsOnly || errno == ERANGE || number < minimum || number > maximum) {
        throw UsageError("option '" + name + "' wants a whole number from " +
                         std::to_string(minimum) + " to " + std::to_string(maximum) + ", not '" +
                         text + "'");
    }
    return static_cast<int>(number);
}

namespace {

// The host of HOST:PORT or [HOST]:PORT, without brackets; empty when there is
// no host or no port separator.
std::string hostPart(const std::string& text, std::size_t colon) {
    if (colon == std::string::npos || colon == 0) {
        return {};
    }
    if (text.front() == '[') {
        return text[colon - 1] == ']' ? text.substr(1, colon - 2) : std::string();
    }
    return text.substr(0, colon);
}

struct AddressListFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// `host` resolved as `hosts` wants, or UsageError naming the option.
std::string resolve(const std::string& name, const std::string& host, CommandLine::Hosts hosts) {
    addrinfo hints{};
    hints.ai_family = hosts == CommandLine::Hosts::ipv4 ? AF_INET : AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    const std::unique_ptr<addrinfo, AddressListFree> list(found);
    if (result != 0) {
        const std::string reason =
            result == EAI_SYSTEM ? std::generic_category().message(errno) : ::gai_strerror(result);
        throw UsageError("option '" + name + "': the host '" + host + "' does not resolve" +
                         (hosts == CommandLine::Hosts::ipv4 ? " to an IPv4 address" : "") + " (" +
                         reason + ")");
    }
    if (hosts == CommandLine::Hosts::any) {
        return host;
    }
    std::array<char, INET_ADDRSTRLEN> numeric{};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    ::inet_ntop(AF_INET, &ipv4->sin_addr, numeric.data(), numeric.size());
    return numeric.data();
}

} // namespace

CommandLine::HostPort CommandLine::parseHostPort(const std::string& name, const std::string& text,
                                                 const std::string& wanted, Hosts hosts) {
    const std::size_t colon = text.rfind(':');
    const std::string host = hostPart(text, colon);
    if (host.empty()) {
        throw UsageError("option '" + name + "' wants " + wanted + ", not '" + text + "'");
    }
    const int port = parseInteger(name, text.substr(colon + 1), 1, 65535);
    return {resolve(name, host, hosts), port};
}
