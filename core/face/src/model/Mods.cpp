// Double-precision mods read from mods blocks.
#include "mw/model/Mods.h"

#include "mw/model/DataFileCoding.h"
#include "wn/Exceptions.h"

#include <utility>

namespace mw::model {
namespace {

// Reads the float values vertex by vertex, then mod by mod, then x, y and z, and places each at
// row 3v + c, column j. For example, with two mods per vertex, value 7 is vertex 1, mod 0, y, and
// it lands at row 4, column 0.
Eigen::MatrixXd widened(ModsField const& field)
{
    const Eigen::Index vertices = field.vertices;
    const Eigen::Index modsPerVertex = field.modsPerVertex;
    Eigen::MatrixXd matrix(3 * vertices, modsPerVertex);
    float const* value = field.values.data();
    for (Eigen::Index v = 0; v < vertices; ++v) {
        for (Eigen::Index j = 0; j < modsPerVertex; ++j) {
            for (Eigen::Index c = 0; c < 3; ++c) {
                matrix(3 * v + c, j) = *value++;
            }
        }
    }
    return matrix;
}

} // namespace

Mods::Mods(Eigen::MatrixXd matrix) : mods(std::move(matrix))
{
    // Each vertex takes three consecutive rows, one each for x, y and z, so any other row count
    // cannot be split into vertices.
    WN_CHECK_ARGUMENT(mods.rows() % 3 == 0);
}

Mods::Mods(std::istream& in, FieldSize const& expected, FaceSecrets const& secrets)
    : mods(widened(readModsBlock(in, expected, secrets)))
{}

// Copies the three rows of each listed vertex in list order, so a repeated index yields its rows
// twice. Only the first `count` columns are copied.
Eigen::MatrixXd Mods::subMods(std::span<std::uint64_t const> indices, std::optional<std::uint64_t> columns) const
{
    // When no column count is given, every column is copied.
    const std::uint64_t count = columns.value_or(modsCount());
    WN_CHECK_ARGUMENT(count <= modsCount());
    const std::uint64_t vertices = verticesCount();
    for (const std::uint64_t index : indices) {
        WN_CHECK_ARGUMENT(index < vertices);
    }
    // The result has one three-row block per listed index.
    Eigen::MatrixXd result(3 * static_cast<Eigen::Index>(indices.size()), static_cast<Eigen::Index>(count));
    if (count == 0) {
        return result; // nothing to copy; a block of mods without columns would point past no memory
    }
    for (std::size_t i = 0; i < indices.size(); ++i) {
        result.middleRows(3 * static_cast<Eigen::Index>(i), 3) =
            mods.block(3 * static_cast<Eigen::Index>(indices[i]), 0, 3, static_cast<Eigen::Index>(count));
    }
    return result;
}

} // namespace mw::model
