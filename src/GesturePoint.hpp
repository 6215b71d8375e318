// A pair of integers: a board cell (column x, row y from the top-left cell) or, in the trail,
// a pointer position in board-area pixels. Always copied.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvel::src {

struct GesturePoint {
    int32_t x = 0;
    int32_t y = 0;

    static GesturePoint new_gesturepoint(int32_t x, int32_t y) { return GesturePoint{x, y}; }
    bool operator==(const GesturePoint&) const = default;
};

// Ordered list of points; each entry is its own copy.
using GesturePointList = std::vector<GesturePoint>;

}  // namespace quorvel::src
