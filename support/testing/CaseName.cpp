// SPDX-License-Identifier: MIT
#include "CaseName.h"

std::string caseName(std::size_t index, const std::string& text) {
    constexpr std::size_t kept = 24;
    std::string name = "Case" + std::to_string(index) + "_";
    const std::size_t start = name.size();
    for (const char c : text) {
        if (name.size() - start == kept) {
            break;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += c;
        }
    }
    return name;
}
