// SPDX-License-Identifier: MIT
#include "OwnMap.h"

#include <algorithm>

OwnMap::Cell OwnMap::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return Cell::unknown;
    }
    return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)];
}

std::size_t OwnMap::count(Cell cell) const {
    return static_cast<std::size_t>(std::count(cells.begin(), cells.end(), cell));
}
