// SPDX-License-Identifier: MIT
#include "RobotNames.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace rvc_core::detail {

// The first line of a name file; the number is the format's version.
constexpr const char* nameMagic = "rvc-robot-name ";
constexpr int nameVersion = 1;

class NameRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

bool acceptable(const std::string& name) {
    return name.size() <= RobotNames::maxBytes && std::none_of(name.begin(), name.end(), control);
}

std::string nameFileOf(const std::string& name) {
    return nameMagic + std::to_string(nameVersion) + "\n" + name + "\n";
}

// The version of a file's first line `line`; throws NameRefused when it is
// no name file's first line, or one of a newer format.
void checkVersion(const std::string& line) {
    const std::string magic(nameMagic);
    const std::string number = line.substr(std::min(line.size(), magic.size()));
    if (line.rfind(magic, 0) != 0 || number.empty() || number.size() > 4 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw NameRefused("not a robot's name file");
    }
    if (std::stoi(number) != nameVersion) {
        throw NameRefused("version " + number + ", this program reads version " +
                          std::to_string(nameVersion));
    }
}

// The name a file holds (empty: none given); throws NameRefused.
std::string nameIn(const std::string& text) {
    const std::size_t firstEnd = text.find('\n');
    checkVersion(text.substr(0, firstEnd));
    const std::size_t secondEnd =
        firstEnd == std::string::npos ? std::string::npos : text.find('\n', firstEnd + 1);
    if (secondEnd == std::string::npos) {
        throw NameRefused("cut short");
    }
    if (secondEnd + 1 != text.size()) {
        throw NameRefused("more than one name");
    }
    std::string name = text.substr(firstEnd + 1, secondEnd - firstEnd - 1);
    if (!acceptable(name) || trimmed(name) != name) {
        throw NameRefused("the name is over " + std::to_string(RobotNames::maxBytes) +
                          " bytes, has a control character or blanks at an end");
    }
    return name;
}

} // namespace rvc_core::detail

using namespace rvc_core::detail;

RobotNames::RobotNames(std::ostream& notices) : notices(notices) {}

void RobotNames::keepIn(const std::string& id, std::shared_ptr<StateFolder> folder) {
    const std::string instead = "the robot is called by its id";
    auto file = std::make_unique<KeptFile>(std::move(folder), fileName, maxFileBytes, notices);
    std::string name;
    if (const std::optional<std::string> text = file->read(instead)) {
        try {
            name = nameIn(*text);
        } catch (const NameRefused& refused) {
            file->refuse(refused.what(), instead);
        }
    }
    const std::lock_guard<std::mutex> lock(mutex);
    if (!name.empty()) {
        names[id] = name;
    }
    files[id] = std::move(file);
}

bool RobotNames::rename(const std::string& id, const std::string& name) {
    const std::string given = trimmed(name);
    if (!acceptable(given)) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    if (given.empty()) {
        names.erase(id);
    } else {
        names[id] = given;
    }
    keep(id, given);
    return true;
}

// Under the lock, so that the file holds the last name given.
void RobotNames::keep(const std::string& id, const std::string& name) {
    const auto file = files.find(id);
    if (file != files.end()) {
        file->second->write(nameFileOf(name), "the robot's name is no longer kept");
    }
}

std::string RobotNames::nameOf(const std::string& id) const {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto named = names.find(id);
    return named == names.end() ? id : named->second;
}
