// Read-back pixels judged against shapes computed here, without GL.
#pragma once

#include "math/Vec.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gltest {

using BGRA = std::array<std::uint8_t, 4>;

// The pixel at (column, row) of a tightly packed BGRA read-back, row 0 at the bottom.
BGRA pixelAt(const std::vector<std::uint8_t>& pixels, int width, int column, int row);

struct TriangleComparison {
    int mismatches = 0;
    int inside = 0;
    int outside = 0;
    std::string firstMismatch; // "pixel <column>, <row>" or empty
};

// Compares a BGRA read-back (row 0 at the bottom) with a triangle whose corners are given in clip
// coordinates, filled with `inside` over `outside`. Pixels within one pixel of an edge are left out:
// coverage there is GL's rasterisation rule.
TriangleComparison compareWithTriangle(const std::vector<std::uint8_t>& pixels, int width, int height,
                                       const std::array<math::Vec4F, 3>& clipCorners, BGRA inside, BGRA outside);

} // namespace gltest
