#include "RobotCommandReader.h"

#include "PrintableText.h"

#include <array>
#include <utility>

namespace {

using Word = std::pair<const char*, RobotCommand>;

constexpr std::array<Word, 5> vacuumWords = {{{"start", RobotCommand::start},
                                              {"stop", RobotCommand::stop},
                                              {"pause", RobotCommand::pause},
                                              {"return_to_base", RobotCommand::returnToBase},
                                              {"carry_to_dock", RobotCommand::carryToDock}}};
constexpr std::array<Word, 2> powerWords = {
    {{"ON", RobotCommand::powerOn}, {"OFF", RobotCommand::powerOff}}};

template <std::size_t N>
std::optional<RobotCommand> lookUp(const std::array<Word, N>& words, const std::string& payload) {
    for (const Word& word : words) {
        if (payload == word.first) {
            return word.second;
        }
    }
    return std::nullopt;
}

// " (accepted: ON, OFF)"
template <std::size_t N>
std::string accepted(const std::array<Word, N>& words) {
    std::string list;
    for (const Word& word : words) {
        list += (list.empty() ? "" : ", ") + std::string(word.first);
    }
    return " (accepted: " + list + ")";
}

} // namespace

RobotCommandReader::Result RobotCommandReader::read(Topic topic, const std::string& payload) {
    const bool vacuum = topic == Topic::vacuum;
    Result result;
    if (payload.size() > maxPayload) {
        result.problem = "an oversized payload (" + std::to_string(payload.size()) + " bytes)";
    } else if (!PrintableText::isPrintable(payload)) {
        result.problem =
            "a payload that is not text (" + std::to_string(payload.size()) + " bytes)";
    } else {
        result.command = vacuum ? lookUp(vacuumWords, payload) : lookUp(powerWords, payload);
        if (!result.command) {
            result.problem = "an unknown command '" + payload + "'";
        }
    }
    if (!result.command) {
        result.problem += vacuum ? accepted(vacuumWords) : accepted(powerWords);
    }
    return result;
}
