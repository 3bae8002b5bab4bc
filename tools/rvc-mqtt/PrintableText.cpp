#include "PrintableText.h"

#include <array>

namespace {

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

// Length of the printable character at `at`, 0 when the byte there starts none.
std::size_t printableAt(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = sequenceLength(lead);
    if (length == 0 || at + length > text.size() ||
        (length == 1 && (lead < 0x20 || lead == 0x7F))) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

std::string escaped(unsigned char byte) {
    constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    return {'\\', 'x', digits[byte >> 4U], digits[byte & 0x0FU]};
}

} // namespace

bool PrintableText::isPrintable(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = printableAt(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string PrintableText::shown(const std::string& text, std::size_t limit) {
    std::string result;
    std::size_t characters = 0;
    std::size_t i = 0;
    for (; i < text.size() && characters < limit; ++characters) {
        const std::size_t length = printableAt(text, i);
        if (length == 0 || text[i] == '\\') {
            result += escaped(static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            result.append(text, i, length);
            i += length;
        }
    }
    if (i < text.size()) {
        result += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return result;
}
