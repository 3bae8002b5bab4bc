// SPDX-License-Identifier: MIT
#include "RoomCommandReader.h"

#include "KnownRooms.h"
#include "PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace rvc_core::detail {

namespace {

// Room ids are small: a longer run of digits is no id.
constexpr std::size_t maxIdDigits = 9;

// The payload as JSON, or the reason it is none.
std::optional<json> parsed(const std::string& payload, std::string& problem) {
    if (payload.size() > RoomCommandReader::maxPayload) {
        problem = "an oversized payload (" + std::to_string(payload.size()) + " bytes)";
        return std::nullopt;
    }
    json document = json::parse(payload, nullptr, false);
    if (document.is_discarded()) {
        problem = "a payload that is not JSON ('" + PrintableText::shown(payload) + "')";
        return std::nullopt;
    }
    return document;
}

// "7" -> 7; nothing for "", "07", "-1", "0", "1e3" or too many digits.
std::optional<int> idOfText(const std::string& text) {
    if (text.empty() || text.size() > maxIdDigits || text[0] == '0' ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::stoi(text);
}

std::optional<int> idOf(const json& value) {
    if (value.is_string()) {
        return idOfText(value.get<std::string>());
    }
    if (value.is_number_unsigned()) {
        const auto id = value.get<std::uint64_t>();
        if (id >= 1 && id <= 999999999) {
            return static_cast<int>(id);
        }
    }
    return std::nullopt;
}

std::string shownValue(const json& value) {
    return PrintableText::shown(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The problem with taking `id` after `taken`, "" when there is none.
std::string idProblem(const std::optional<int>& id, const json& value,
                      const std::vector<int>& taken) {
    if (!id) {
        return "a room id that is no whole number from 1 up (" + shownValue(value) + ")";
    }
    if (std::find(taken.begin(), taken.end(), *id) != taken.end()) {
        return "room " + std::to_string(*id) + " given twice";
    }
    return "";
}

} // namespace

} // namespace rvc_core::detail

using namespace rvc_core::detail;

RoomCommandReader::Rooms RoomCommandReader::readRooms(const std::string& payload) {
    Rooms result;
    const std::optional<json> document = parsed(payload, result.problem);
    if (!document) {
        return result;
    }
    if (!document->is_array()) {
        result.problem = "a payload that is no list of room ids (" + shownValue(*document) + ")";
        return result;
    }
    std::vector<int> ids;
    for (const json& value : *document) {
        const std::optional<int> id = idOf(value);
        result.problem = idProblem(id, value, ids);
        if (!result.problem.empty()) {
            return result;
        }
        ids.push_back(*id);
    }
    result.ids = std::move(ids);
    return result;
}

RoomCommandReader::Names RoomCommandReader::readNames(const std::string& payload) {
    Names result;
    const std::optional<json> document = parsed(payload, result.problem);
    if (!document) {
        return result;
    }
    if (!document->is_object() || document->empty()) {
        result.problem =
            "a payload that is no object of room ids and names (" + shownValue(*document) + ")";
        return result;
    }
    std::vector<std::pair<int, std::string>> names;
    std::vector<int> ids;
    for (const auto& [key, value] : document->items()) {
        const std::optional<int> id = idOfText(key);
        result.problem = idProblem(id, json(key), ids);
        if (result.problem.empty() &&
            (!value.is_string() || !KnownRooms::isGoodName(value.get<std::string>()))) {
            result.problem = "a name room " + std::to_string(*id) + " cannot take (" +
                             shownValue(value) + ": 1 to " +
                             std::to_string(KnownRooms::maxNameBytes) +
                             " bytes of text without control characters)";
        }
        if (!result.problem.empty()) {
            return result;
        }
        ids.push_back(*id);
        names.emplace_back(*id, value.get<std::string>());
    }
    result.names = std::move(names);
    return result;
}
