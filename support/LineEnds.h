#pragma once

#include <string_view>

// The text without the carriage returns and line feeds at its end.
inline std::string_view withoutTrailingLineEnds(std::string_view text) {
    const std::size_t last = text.find_last_not_of("\r\n");
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}
