#include "RobotCommand.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<RobotCommand, const char*>, 7> words = {{
    {RobotCommand::start, "start"},
    {RobotCommand::stop, "stop"},
    {RobotCommand::pause, "pause"},
    {RobotCommand::returnToBase, "return_to_base"},
    {RobotCommand::carryToDock, "carry_to_dock"},
    {RobotCommand::powerOn, "power_on"},
    {RobotCommand::powerOff, "power_off"},
}};

} // namespace

const char* commandWord(RobotCommand command) {
    const auto* const found =
        std::find_if(words.begin(), words.end(),
                     [command](const auto& entry) { return entry.first == command; });
    return found == words.end() ? "" : found->second;
}

std::optional<RobotCommand> commandNamed(std::string_view word) {
    const auto* const found = std::find_if(
        words.begin(), words.end(), [word](const auto& entry) { return word == entry.second; });
    if (found == words.end()) {
        return std::nullopt;
    }
    return found->first;
}
