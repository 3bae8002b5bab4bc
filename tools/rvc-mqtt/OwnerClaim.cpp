// SPDX-License-Identifier: MIT
#include "OwnerClaim.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>

#include <unistd.h>

OwnerClaim OwnerClaim::ofThisProgram(int robots, std::string discoveryPrefix) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::string host(256, '\0');
    if (::gethostname(host.data(), host.size()) != 0) {
        host = "?";
    }
    host.resize(host.find('\0') == std::string::npos ? host.size() : host.find('\0'));
    // A process id is unique on its host while the process runs.
    return {std::chrono::duration_cast<std::chrono::microseconds>(now).count(),
            host + " pid " + std::to_string(::getpid()), robots, std::move(discoveryPrefix)};
}

std::optional<OwnerClaim> OwnerClaim::read(const std::string& payload) {
    const nlohmann::json claim = nlohmann::json::parse(payload, nullptr, false);
    if (!claim.is_object() || !claim.contains("started") || !claim["started"].is_number_integer() ||
        !claim.contains("instance") || !claim["instance"].is_string()) {
        return std::nullopt;
    }
    OwnerClaim read{
        claim["started"].get<std::int64_t>(), claim["instance"].get<std::string>(), 1, {}};
    if (claim.contains("robots") && claim["robots"].is_number_integer()) {
        read.robots = claim["robots"].get<int>();
    }
    if (claim.contains("prefix") && claim["prefix"].is_string()) {
        read.discoveryPrefix = claim["prefix"].get<std::string>();
    }
    return read;
}

std::string OwnerClaim::payload() const {
    return nlohmann::json{{"started", startedMicroseconds},
                          {"instance", instance},
                          {"robots", robots},
                          {"prefix", discoveryPrefix}}
        .dump();
}

bool OwnerClaim::isNewerThan(const OwnerClaim& other) const {
    return std::tie(startedMicroseconds, instance) >
           std::tie(other.startedMicroseconds, other.instance);
}
