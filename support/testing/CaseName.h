// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

// A table case's name, the same from build to build and unique in its
// table: its index and up to 24 of the letters and digits of `text`.
std::string caseName(std::size_t index, const std::string& text);
