// SPDX-License-Identifier: MIT
#pragma once

#include "Room.h"

#include <cstddef>
#include <optional>

// What a route that cleans a room's reachable floor needs at least, in the
// benchmark's iterations (one move an iteration, the last cell cleaned by
// moving off it): n reachable cells, m of them next to a wall or furniture.
// Any room: the spanning-tree coverage bound, n + m iterations. A room whose
// floor is a tree (corridors one cell wide, no loop): the best route itself,
// every cell and back but the way to the farthest cell e, 2(n - 1) - e + 1.
// A plain value.
struct RouteBound {
    std::size_t cells = 0;           // n
    std::size_t boundary = 0;        // m
    std::optional<std::size_t> best; // on a tree

    static RouteBound of(const Room& room);

    // (n + m) / n; 0 for a room of no cells
    double boundPerCell() const;
    // The best route's iterations per cell, where it is known.
    std::optional<double> bestPerCell() const;
};
