// The patch part of a face model: overlapping vertex patches, each with its own deformation basis, the
// blend weights that average the patches sharing a vertex, and the pairs of patches that overlap.
#pragma once

#include "mw/model/Mods.h"
#include "mw/model/PatchesVersion.h"
#include "mw/model/Secrets.h"
#include "wn/geo/SurfacePoint.h"
#include "wn/utils/ProgressCallback.h"
#include "wn/utils/View.h"

#include <Eigen/Core>
#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace mw::model {

class Patches {
public:
    using Version = PatchesVersion;

    // Every two patches that share a vertex are paired for it, so a vertex in k patches costs k(k-1)/2
    // overlap entries. A face model's patches overlap at their borders only: files and lists that put a
    // vertex in more patches than this, or give the vertices more overlap entries than this many per
    // vertex, are refused.
    static constexpr std::uint64_t MAX_PATCHES_PER_VERTEX = 16;
    static constexpr std::uint64_t MAX_OVERLAP_ENTRIES_PER_VERTEX = 16;

    // Whether patch lists of these lengths stay within both bounds.
    static bool overlapsWithinBounds(std::span<std::uint64_t const> patchesPerVertex);

    // A vertex as one patch sees it: the patch and the vertex's position in that patch's vertex list.
    struct LocalVertexIdx {
        std::uint64_t patch = 0;
        std::uint64_t local = 0;

        bool operator==(LocalVertexIdx const&) const = default;
    };

    // One patch's view of a surface point whose whole triangle it contains.
    struct LocalSurfacePoint {
        std::uint64_t patch = 0;
        glm::vec3 barycentric{0.0f};
        glm::ivec3 local{0}; // positions of the triangle's vertices in the patch's vertex list

        bool operator==(LocalSurfacePoint const&) const = default;
    };

    // Two patches that share vertices; one entry per shared vertex, in ascending vertex order.
    struct Overlapping {
        std::uint64_t patchA = 0; // the larger patch index
        std::uint64_t patchB = 0; // the smaller patch index
        std::vector<std::uint64_t> localA;
        std::vector<std::uint64_t> localB;
        std::vector<double> weights;

        bool operator==(Overlapping const&) const = default;
    };

    // Every patch takes the rows of its own vertices and all columns of `mods` (3 rows per vertex); every
    // blend and overlap weight is 1 and the version is invalid. The patch count is the largest index named
    // plus one (one patch when none is named). Throws std::invalid_argument when `mods` has not 3 rows
    // per listed vertex, a vertex names a patch twice, or the lists are not within overlapsWithinBounds.
    Patches(Eigen::MatrixXd const& mods, std::vector<std::vector<std::uint64_t>> const& vertexPatches);

    // One patch holding all `vertexCount` vertices, without arguments.
    static Patches empty(std::uint64_t vertexCount);

    // Reads a patch file, reporting progress 0.2, 0.4, 0.6, 0.8 and 1.0 (abort answers are ignored). No
    // value when the file cannot be opened, ends early, its tables do not fit together or are not within
    // overlapsWithinBounds, or hold a weight that is not finite; the exceptions of deciphering and
    // decompressing damaged data pass. Throws requireFiniteReach's for the file when the patches' reach
    // is above its limit.
    static std::optional<Patches> load(std::filesystem::path const& path, Version version,
                                       wn::utils::ProgressCallback const& progress,
                                       FaceSecrets const& secrets = faceSecrets());

    // The blend-weighted mean of what each patch containing the vertex predicts for it under `args` (the
    // patch arguments, indexed as argOffsets says); zero for a vertex in no patch or with weight total 0.
    // Throws std::invalid_argument for a vertex not below verticesCount() or args not argsCount() long.
    glm::dvec3 getVertexOffset(std::uint64_t vertex, wn::utils::View<double const> args) const;

    // The view of every patch that holds all three vertices of the surface point, in ascending patch order;
    // empty when they share no patch or a vertex is not below verticesCount().
    std::vector<LocalSurfacePoint> getLocalSurfacePoints(wn::geo::SurfacePoint const& surfacePoint) const;

    // 3 × k, k the patch's argument count: the derivative of the point as its patch predicts it with respect
    // to the patch's own arguments.
    Eigen::MatrixXd jacobianForLocalSurfacePoint(LocalSurfacePoint const& point) const;

    // The basis rows of patch A and of patch B for the shared vertices, rows of shared vertex i multiplied
    // once by its overlap weight.
    std::pair<Eigen::MatrixXd, Eigen::MatrixXd> jacForOverlapping(Overlapping const& overlapping) const;

    // The largest magnitude a coordinate takes, over patch arguments within [-1, 1], in one patch's
    // prediction of its vertices or in a vertex's blend of them (ModelReach.h). Blend weights that
    // nearly cancel magnify the predictions by the sum of their magnitudes over the magnitude of their sum.
    double reach() const;

    Version version() const { return version_; }
    std::vector<Mods> const& patchMods() const { return patchMods_; }
    std::vector<std::uint64_t> const& argOffsets() const { return argOffsets_; }
    std::vector<std::vector<LocalVertexIdx>> const& vertexToLocal() const { return vertexToLocal_; }
    std::vector<std::vector<double>> const& vertexWeights() const { return vertexWeights_; }
    std::vector<Overlapping> const& overlappings() const { return overlappings_; }

    std::uint64_t patchesCount() const { return patchMods_.size(); }
    std::uint64_t verticesCount() const { return vertexToLocal_.size(); }
    // The length of the patch-argument vector.
    std::uint64_t argsCount() const;

private:
    // What both constructions share: per patch its basis, per vertex its patches (ascending) with their
    // blend weights and one overlap weight. The builder has checked that these fit together.
    struct Tables {
        std::vector<Mods> patchMods;
        std::vector<std::vector<std::uint64_t>> vertexPatches;
        std::vector<std::vector<double>> vertexWeights;
        std::vector<float> overlapWeights;
    };

    static Tables tablesFromBasis(Eigen::MatrixXd const& mods,
                                  std::vector<std::vector<std::uint64_t>> const& vertexPatches);
    Patches(Version version, Tables tables);

    Version version_;
    std::vector<Mods> patchMods_;
    std::vector<std::uint64_t> argOffsets_;
    std::vector<std::vector<LocalVertexIdx>> vertexToLocal_;
    std::vector<std::vector<double>> vertexWeights_;
    std::vector<Overlapping> overlappings_;
};

} // namespace mw::model
