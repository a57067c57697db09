// Mods in double precision, as the patch files store them: a dense 3V × M matrix, column-major; rows 3v,
// 3v + 1, 3v + 2 of column j are the x, y, z of mod j at vertex v.
#pragma once

#include "mw/model/DataFileCoding.h"
#include "mw/model/Secrets.h"

#include <Eigen/Core>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>

namespace mw::model {

class Mods {
public:
    // Throws std::invalid_argument for a row count that is not a multiple of 3.
    explicit Mods(Eigen::MatrixXd matrix);
    // One mods block of the expected size (readModsBlock), widened to double; its exceptions pass.
    Mods(std::istream& in, FieldSize const& expected, FaceSecrets const& secrets = faceSecrets());

    // Rows 3·index … 3·index + 2 of every listed vertex, in list order, and the first `columns` columns
    // (all when absent). Throws std::invalid_argument for more columns than M or a vertex index not below V.
    Eigen::MatrixXd subMods(std::span<std::uint64_t const> indices,
                            std::optional<std::uint64_t> columns = std::nullopt) const;

    Eigen::MatrixXd const& matrix() const { return mods; }
    std::uint64_t verticesCount() const { return static_cast<std::uint64_t>(mods.rows() / 3); }
    std::uint64_t modsCount() const { return static_cast<std::uint64_t>(mods.cols()); }

private:
    Eigen::MatrixXd mods;
};

} // namespace mw::model
