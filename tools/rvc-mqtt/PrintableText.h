#pragma once

#include <cstddef>
#include <string>

// Text from outside (payloads, command-line values) as it may be taken and
// as it may be shown in a one-line message.
class PrintableText {
public:
    // How much of a value a message shows.
    static constexpr std::size_t shownLength = 40;

    // Well-formed UTF-8 without control characters (overlong three- and
    // four-byte forms are let through: they still print as something).
    static bool isPrintable(const std::string& text);
    // `text` for a message: cut after `limit` characters with "..." and the
    // size in bytes, every byte that does not print as \xNN.
    static std::string shown(const std::string& text, std::size_t limit = shownLength);
};
