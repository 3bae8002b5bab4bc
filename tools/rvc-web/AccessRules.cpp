#include "AccessRules.h"

#include <algorithm>
#include <array>

#include <arpa/inet.h>

namespace {

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return result;
}

bool isIpLiteral(const std::string& name) {
    std::array<unsigned char, sizeof(in6_addr)> address{};
    return ::inet_pton(AF_INET, name.c_str(), address.data()) == 1 ||
           ::inet_pton(AF_INET6, name.c_str(), address.data()) == 1;
}

struct HostAndPort {
    std::string name;
    std::string port;
};

// "name", "name:port", "[v6]" or "[v6]:port".
HostAndPort split(std::string_view host) {
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            return {};
        }
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return {};
        }
        return {std::string(host.substr(1, close - 1)),
                std::string(rest.empty() ? rest : rest.substr(1))};
    }
    const std::size_t colon = host.rfind(':');
    if (colon == std::string_view::npos) {
        return {std::string(host), {}};
    }
    return {std::string(host.substr(0, colon)), std::string(host.substr(colon + 1))};
}

// The value of cookie `name` in a Cookie header, or empty.
std::string_view cookieValue(std::string_view cookies, std::string_view name) {
    while (!cookies.empty()) {
        const std::size_t end = std::min(cookies.find(';'), cookies.size());
        std::string_view pair = cookies.substr(0, end);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
        cookies.remove_prefix(std::min(end + 1, cookies.size()));
    }
    return {};
}

} // namespace

AccessRules::AccessRules(std::vector<std::string> names, int port, std::string token)
    : names(std::move(names)), port(port), token(std::move(token)) {
    for (std::string& name : this->names) {
        name = lowered(name);
    }
    this->names.emplace_back("localhost");
}

bool AccessRules::hostAllowed(std::string_view host) const {
    const HostAndPort parts = split(host);
    // A browser leaves the port out where it is the scheme's default, and
    // some clients leave it out always: the name is what stops rebinding.
    if (parts.name.empty() || (!parts.port.empty() && parts.port != std::to_string(port))) {
        return false;
    }
    const std::string name = lowered(parts.name);
    return isIpLiteral(name) || std::find(names.begin(), names.end(), name) != names.end();
}

bool AccessRules::originAllowed(std::string_view origin, std::string_view host) const {
    return origin.empty() || lowered(origin) == "http://" + lowered(host);
}

bool AccessRules::authorized(std::string_view authorization, std::string_view cookies) const {
    if (token.empty()) {
        return true;
    }
    // The scheme's name is case-insensitive.
    constexpr std::string_view bearer = "bearer ";
    if (authorization.size() > bearer.size() &&
        lowered(authorization.substr(0, bearer.size())) == bearer) {
        return tokenMatches(authorization.substr(bearer.size()));
    }
    return tokenMatches(cookieValue(cookies, cookieName()));
}

bool AccessRules::tokenMatches(std::string_view given) const {
    // Every byte of the token is compared, whatever the given text holds
    // and however early it differs.
    unsigned difference = given.size() == token.size() ? 0U : 1U;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char other = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned>(static_cast<unsigned char>(token[i]) ^
                                            static_cast<unsigned char>(other));
    }
    return !token.empty() && difference == 0;
}

std::string AccessRules::cookieName() const {
    return "rvc_token_" + std::to_string(port);
}

std::string AccessRules::cookie() const {
    return cookieName() + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
}
