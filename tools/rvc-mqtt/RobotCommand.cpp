#include "RobotCommand.h"

#include <array>
#include <utility>

namespace {

using Word = std::pair<const char*, RobotCommand>;

constexpr std::array<Word, 4> vacuumWords = {{{"start", RobotCommand::start},
                                              {"stop", RobotCommand::stop},
                                              {"pause", RobotCommand::pause},
                                              {"return_to_base", RobotCommand::returnToBase}}};
constexpr std::array<Word, 2> powerWords = {
    {{"ON", RobotCommand::powerOn}, {"OFF", RobotCommand::powerOff}}};

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte no
// sequence starts with.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Printable UTF-8: well-formed sequences (overlong three- and four-byte forms
// are let through, they still name no command) and no control characters.
bool isText(const std::string& payload) {
    for (std::size_t i = 0; i < payload.size();) {
        const auto lead = static_cast<unsigned char>(payload[i]);
        const std::size_t length = sequenceLength(lead);
        if (length == 0 || i + length > payload.size() ||
            (length == 1 && (lead < 0x20 || lead == 0x7F))) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(payload[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

template <std::size_t N>
std::optional<RobotCommand> lookUp(const std::array<Word, N>& words, const std::string& payload) {
    for (const Word& word : words) {
        if (payload == word.first) {
            return word.second;
        }
    }
    return std::nullopt;
}

} // namespace

RobotCommandReader::Result RobotCommandReader::read(Topic topic, const std::string& payload) {
    Result result;
    if (payload.size() > maxPayload) {
        result.problem = "an oversized payload (" + std::to_string(payload.size()) + " bytes)";
        return result;
    }
    if (!isText(payload)) {
        result.problem =
            "a payload that is not text (" + std::to_string(payload.size()) + " bytes)";
        return result;
    }
    result.command =
        topic == Topic::vacuum ? lookUp(vacuumWords, payload) : lookUp(powerWords, payload);
    if (!result.command) {
        result.problem = "an unknown command '" + payload + "'";
    }
    return result;
}
