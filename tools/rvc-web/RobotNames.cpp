// SPDX-License-Identifier: MIT
#include "RobotNames.h"

#include <algorithm>

namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

} // namespace

bool RobotNames::rename(const std::string& id, const std::string& name) {
    const std::string given = trimmed(name);
    if (given.size() > maxBytes || std::any_of(given.begin(), given.end(), control)) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    if (given.empty()) {
        names.erase(id);
    } else {
        names[id] = given;
    }
    return true;
}

std::string RobotNames::nameOf(const std::string& id) const {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto named = names.find(id);
    return named == names.end() ? id : named->second;
}
