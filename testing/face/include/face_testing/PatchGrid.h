// A grid of vertices split into rectangular patches that share their border rows and columns: the patch
// layout of the patch tests and benchmarks (random bases for it: RandomBasis.h).
#pragma once

#include "wn/geo/SurfacePoint.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace face_testing {

struct PatchGrid {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    std::uint64_t patchCount = 0;
    // Per vertex (row · columns + column), its patches in ascending order.
    std::vector<std::vector<std::uint64_t>> vertexPatches;

    std::uint32_t vertex(std::uint32_t row, std::uint32_t column) const { return row * columns + column; }
    // The vertex at (column, row, 0).
    glm::dvec3 point(std::uint64_t vertex) const;
    // A point of the lower (upper) triangle of the cell whose first corner is (row, column).
    wn::geo::SurfacePoint cellPoint(std::uint32_t row, std::uint32_t column, bool upper, glm::vec3 bar) const;
};

// patchRows × patchColumns patches, patch (i, j) numbered i · patchColumns + j; neighbouring patches share
// `overlap` (at least 1) rows or columns of vertices, so every cell of the grid lies inside some patch, and
// with an overlap of 2 the cells along patch borders lie inside two or four.
PatchGrid patchGrid(std::uint32_t rows, std::uint32_t columns, std::uint32_t patchRows, std::uint32_t patchColumns,
                    std::uint32_t overlap);

} // namespace face_testing
