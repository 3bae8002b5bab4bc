// SPDX-License-Identifier: MIT
#include "OwnerClaim.h"

#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>

#include <unistd.h>

namespace {

bool isWhole(const nlohmann::json& claim, const char* key, std::int64_t low, std::int64_t high) {
    if (!claim.contains(key) || !claim[key].is_number_integer()) {
        return false;
    }
    // An unsigned value above the signed range is out of bounds either way.
    if (claim[key].is_number_unsigned() &&
        claim[key].get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
        return false;
    }
    const auto value = claim[key].get<std::int64_t>();
    return value >= low && value <= high;
}

bool isText(const nlohmann::json& claim, const char* key) {
    return claim.contains(key) && claim[key].is_string();
}

} // namespace

OwnerClaim OwnerClaim::ofThisProgram(int robots, std::string discoveryPrefix) {
    std::string host(256, '\0');
    if (::gethostname(host.data(), host.size()) != 0) {
        host = "?";
    }
    host.resize(host.find('\0') == std::string::npos ? host.size() : host.find('\0'));
    OwnerClaim claim;
    claim.fresh = true;
    // A process id is unique on its host while the process runs.
    claim.instance = host + " pid " + std::to_string(::getpid());
    claim.robots = robots;
    claim.discoveryPrefix = std::move(discoveryPrefix);
    return claim;
}

std::optional<OwnerClaim> OwnerClaim::read(const std::string& payload, int maxRobots) {
    if (payload.size() > maxPayload) {
        return std::nullopt;
    }
    const nlohmann::json claim = nlohmann::json::parse(payload, nullptr, false);
    if (!claim.is_object() || !isWhole(claim, "claim", 1, maxNumber) || !claim.contains("fresh") ||
        !claim["fresh"].is_boolean() || !isWhole(claim, "robots", 1, maxRobots) ||
        !isText(claim, "instance") || !isText(claim, "prefix")) {
        return std::nullopt;
    }
    OwnerClaim read;
    read.number = claim["claim"].get<std::int64_t>();
    read.fresh = claim["fresh"].get<bool>();
    read.instance = claim["instance"].get<std::string>();
    read.robots = claim["robots"].get<int>();
    read.discoveryPrefix = claim["prefix"].get<std::string>();
    if (read.instance.empty() || read.instance.size() > maxInstance) {
        return std::nullopt;
    }
    return read;
}

std::string OwnerClaim::payload() const {
    return nlohmann::json{{"claim", number},
                          {"fresh", fresh},
                          {"instance", instance},
                          {"robots", robots},
                          {"prefix", discoveryPrefix}}
        .dump();
}

bool OwnerClaim::winsOver(const OwnerClaim& other) const {
    return std::tie(number, instance) > std::tie(other.number, other.instance);
}
