// The grid patch layout.
#include "face_testing/PatchGrid.h"

#include <algorithm>
#include <utility>

namespace face_testing {
namespace {

// The first and last vertex line of each of `parts` parts of `count` lines: part i reaches overlap − 1
// lines past the next part's first line.
std::vector<std::pair<std::uint32_t, std::uint32_t>> partLines(std::uint32_t count, std::uint32_t parts,
                                                               std::uint32_t overlap)
{
    // Part i starts at i*(count-1)/parts, computed in 64 bits so the product cannot overflow. With
    // count 10, parts 3 and overlap 2 the starts are 0, 3, 6, 9 and the ranges are [0,4], [3,7]
    // and [6,9], the last clipped to count-1.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lines;
    const auto start = [&](std::uint32_t i) {
        return static_cast<std::uint32_t>(std::uint64_t{i} * (count - 1) / parts);
    };
    for (std::uint32_t i = 0; i < parts; ++i) {
        lines.emplace_back(start(i), std::min(start(i + 1) + overlap - 1, count - 1));
    }
    return lines;
}

} // namespace

// Vertex indices run row-major: with 4 columns, vertex 9 lies at (1, 2, 0).
glm::dvec3 PatchGrid::point(std::uint64_t vertex) const
{
    return {static_cast<double>(vertex % columns), static_cast<double>(vertex / columns), 0.0};
}

// The cell's triangle always uses its first and diagonal corners, with the third above the first
// when upper and to its right otherwise; bar weights follow the order first, third, diagonal.
wn::geo::SurfacePoint PatchGrid::cellPoint(std::uint32_t row, std::uint32_t column, bool upper, glm::vec3 bar) const
{
    const std::uint32_t first = vertex(row, column);
    const std::uint32_t diagonal = vertex(row + 1, column + 1);
    const std::uint32_t third = upper ? vertex(row + 1, column) : vertex(row, column + 1);
    return {bar, {first, third, diagonal}};
}

PatchGrid patchGrid(std::uint32_t rows, std::uint32_t columns, std::uint32_t patchRows, std::uint32_t patchColumns,
                    std::uint32_t overlap)
{
    // Patch count is patchRows*patchColumns, and each vertex gets one patch list.
    PatchGrid grid{rows, columns, std::uint64_t{patchRows} * patchColumns, {}};
    grid.vertexPatches.resize(std::size_t{rows} * columns);
    const auto rowLines = partLines(rows, patchRows, overlap);
    const auto columnLines = partLines(columns, patchColumns, overlap);
    for (std::uint32_t i = 0; i < patchRows; ++i) {
        for (std::uint32_t j = 0; j < patchColumns; ++j) {
            for (std::uint32_t r = rowLines[i].first; r <= rowLines[i].second; ++r) {
                for (std::uint32_t c = columnLines[j].first; c <= columnLines[j].second; ++c) {
                    // Patch ids are row-major; vertices in overlap lines collect several ids, in
                    // increasing order.
                    grid.vertexPatches[grid.vertex(r, c)].push_back(std::uint64_t{i} * patchColumns + j);
                }
            }
        }
    }
    return grid;
}

} // namespace face_testing
