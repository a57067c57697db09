// The parametric face model: a face shape is the base mesh plus the argument-weighted sum of per-vertex
// displacement fields ("mods"), plus an optional fixed per-vertex base offset. A linear argument scales
// its mod; a piecewise-linear argument in [-1, 1] moves along a polyline through its K mods (knots).
#pragma once

#include "mw/model/DataFileCoding.h"
#include "mw/model/Secrets.h"
#include "wn/utils/View.h"

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <vector>

namespace wn::geo {
class Geo;
struct SurfacePoint;
} // namespace wn::geo

namespace mw::model {

enum class ModsTypes : std::uint32_t;

// The exchange form of the mods: per vertex, the L linear mods, then the K knots of piecewise-linear
// argument 0, then those of argument 1, and so on.
using ModsList = std::vector<std::vector<glm::dvec3>>;

// The global arguments handed to a model: the L linear ones, then the P piecewise-linear ones. Every
// evaluation takes at least the L linear values; piecewise-linear arguments beyond the view contribute
// nothing. Piecewise-linear values outside [-1, 1] are clamped (NaN counts as -1).
class MFModel {
public:
    // M = the first vertex's mod count, L = M - P·K. Throws wn::exceptions::ModelLoadingException when a
    // non-empty base offset has not one entry per vertex, and std::invalid_argument when the vertices hold
    // different mod counts, when P ≥ 1 with K = 0, or when P·K > M.
    MFModel(ModsList const& mods, std::vector<glm::dvec3> const& baseOffset, std::uint64_t piecewiseLinearArgsCount,
            std::uint64_t modsByPiecewiseLinearArg);

    // Reads a model of the expected size from its files (ModelFile.h). An empty base-offset path means no
    // base offset; a description path that is empty or does not exist means P = K = 0. No read takes a
    // lock: a file read while it may change is replaced whole by its writer, never rewritten in place
    // (DataFileCoding.h). Throws
    // wn::exceptions::ModelLoadingException: "failed to read model offset file", "failed to read model
    // description file" (exists but cannot be read), "invalid model description file" (first token not
    // "MFE3", P ≥ 1 with K = 0, or P·K above M), those of readModel, and requireFiniteReach's when the
    // reach of the base offset (naming the offset file) or of the whole model (the model file) is above
    // its limit.
    MFModel(std::filesystem::path const& modelFile, std::filesystem::path const& baseOffsetFile,
            std::filesystem::path const& descriptionFile, ModsTypes type, FieldSize const& expected,
            FaceSecrets const& secrets = faceSecrets());

    // V and M of a model file, from its header alone. Throws wn::exceptions::ModelLoadingException
    // "failed to read model file" for a file that cannot be read or ends early, "invalid model file
    // header" for another magic.
    static FieldSize readFileSize(std::filesystem::path const& modelFile, ModsTypes type,
                                  FaceSecrets const& secrets = faceSecrets());

    // Replaces the mods by those of a model file of the expected size, keeping P and K. Throws
    // wn::exceptions::ModelLoadingException: "failed to read model file" for a failed stream or one that
    // ends early, "invalid model file header" for another magic or sizes the file cannot hold, "model
    // file does not match the face mesh" for V or M other than expected, "invalid model file" for a value
    // that is not finite, "invalid model description file" when P·K exceeds the file's M, "model offset:
    // vertex count mismatch"; the cipher library's exception for a text that does not decipher.
    void readModel(std::istream& in, ModsTypes type, FieldSize const& expected,
                   FaceSecrets const& secrets = faceSecrets());

    // getMods() as a model file of that type (exportMods).
    void saveMods(std::filesystem::path const& path, ModsTypes type, FaceSecrets const& secrets = faceSecrets()) const;
    // The base offset as OBJ "v x y z" lines, six significant digits, whatever the global locale; writes
    // nothing and reports nothing when the file cannot be created, nor when it cannot be written whole.
    void saveBaseOffset(std::filesystem::path const& path) const;
    // The same file for a writer that must not keep a file cut short (a full disk, a quota): throws
    // wn::exceptions::ModelLoadingException "failed to write model offset file" when it cannot be created or
    // written whole.
    void saveBaseOffsetChecked(std::filesystem::path const& path) const;

    // The displacement of every vertex (x, y, z per vertex), without the base offset: one single-precision
    // matrix-vector product plus two column blends per piecewise-linear argument.
    std::vector<float> applyModelArgs(wn::utils::View<double const> args) const;
    // Adds the displacement of vertex `v` to `accumulator`: the linear part summed in single precision in
    // argument order, then each piecewise-linear blend.
    void applyModelArgsByVertexIdx(wn::utils::View<double const> args, std::size_t v, glm::dvec3& accumulator) const;
    // `point` plus the displacement and the base offset of vertex `v`.
    glm::dvec3 apply(wn::utils::View<double const> args, std::size_t v, glm::dvec3 const& point) const;
    // Adds the displacement, then the base offset, to the points of a geometry holding the model's
    // vertices in flat point order.
    void apply(wn::utils::View<double const> args, wn::geo::Geo& geo) const;

    // The derivative of the position of vertex `v` (of a surface point) by each argument of the view,
    // written to the first args.size() entries of `out`.
    void fillGrad(wn::utils::View<double const> args, std::size_t v, std::span<glm::dvec3> out) const;
    void fillGrad(wn::utils::View<double const> args, wn::geo::SurfacePoint const& point,
                  std::span<glm::dvec3> out) const;
    std::vector<glm::dvec3> grad(wn::utils::View<double const> args, std::size_t v) const;

    // Multiplies every mod and the base offset by `factor`.
    void applyScale(float factor);

    // The largest magnitude a coordinate of a vertex's displacement plus base offset takes over
    // arguments within [-1, 1] (ModelReach.h).
    double reach() const;

    bool hasBaseOffset() const { return !baseOffset.empty(); }
    // Empty when there is none.
    std::vector<glm::dvec3> getBaseOffset() const;
    ModsList getMods() const;

    std::size_t verticesCount() const { return linearMods.rows / 3; }
    std::size_t argsCount() const { return linearMods.cols + piecewiseLinearArgs; }
    std::uint64_t piecewiseLinearArgsCount() const { return piecewiseLinearArgs; }
    std::uint64_t modsByPiecewiseLinearArg() const { return modsPerPiecewiseLinearArg; }

private:
    // Single-precision, column-major: rows 3v, 3v + 1, 3v + 2 of a column are the x, y, z of vertex v.
    struct ColumnMajorMatrix {
        std::size_t rows = 0;
        std::size_t cols = 0;
        std::vector<float> values;

        float const* column(std::size_t j) const { return values.data() + j * rows; }
        float* column(std::size_t j) { return values.data() + j * rows; }
    };

    // The two knot columns that a piecewise-linear value blends and the weight of the upper one.
    struct KnotPosition {
        std::size_t lower = 0;
        std::size_t upper = 0;
        float t = 0.0f;
    };

    KnotPosition knotPosition(std::size_t piecewiseLinearArg, double value) const;
    // The base offset's coordinates, x, y, z per vertex, and their largest magnitude.
    std::vector<float> baseOffsetValues() const;
    double baseOffsetReach() const;
    std::size_t linearArgsCount() const { return linearMods.cols; }
    // Precondition tests shared by the evaluations.
    void checkArgs(wn::utils::View<double const> args) const;
    void checkVertex(std::size_t v) const;

    ColumnMajorMatrix linearMods; // 3V x L
    ColumnMajorMatrix piecewiseLinearMods; // 3V x P·K, column i·K + k is knot k of argument i
    std::vector<glm::vec3> baseOffset; // empty or one per vertex
    std::uint64_t piecewiseLinearArgs = 0; // P
    std::uint64_t modsPerPiecewiseLinearArg = 0; // K
};

} // namespace mw::model
