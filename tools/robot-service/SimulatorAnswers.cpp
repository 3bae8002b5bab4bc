#include "SimulatorAnswers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace {

struct Keyword {
    std::string_view command;
    std::string_view answer;
};

constexpr std::array<Keyword, 14> keywords{{
    {"PING", "OK"},
    {"MOVE_FORWARD", "OK"},
    {"MOVE_BACKWARD", "OK"},
    {"STOP", "OK"},
    {"ROTATE_RIGHT", "OK"},
    {"ROTATE_LEFT", "OK"},
    {"SWEEPER_ON", "OK"},
    {"SWEEPER_OFF", "OK"},
    {"FIND_OBSTACLE", "OBSTACLE"},
    {"FIND_DUST", "DUST"},
    {"STATUS", "STATUS"},
    {"ROW", "ROW"},
    {"BATTERY", "BATTERY"},
    {"CARRY_TO_DOCK", "OK"},
}};

// "ROW 199 " and 200 cells, with room to spare; the client cuts a datagram
// at 255 bytes, so a reply that long may be the start of anything.
constexpr std::size_t longestAnswer = 240;

std::string_view firstWord(std::string_view text) {
    return text.substr(0, text.find(' '));
}

bool isWellFormed(std::string_view reply) {
    const bool printable =
        std::all_of(reply.begin(), reply.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    return printable && !reply.empty() && reply.size() <= longestAnswer && reply.front() != ' ' &&
           reply.back() != ' ' && reply.find("  ") == std::string_view::npos;
}

} // namespace

bool isAnswerTo(const std::string& request, const std::string& reply) {
    if (!isWellFormed(reply)) {
        return false;
    }
    const std::string_view whole(request);
    const std::string_view asked = firstWord(whole.substr(0, whole.find_first_of("\r\n")));
    const std::string_view answer = firstWord(reply);
    const auto* const known =
        std::find_if(keywords.begin(), keywords.end(),
                     [asked](const Keyword& keyword) { return keyword.command == asked; });
    return known == keywords.end() || answer == known->answer || answer == "ERROR";
}
