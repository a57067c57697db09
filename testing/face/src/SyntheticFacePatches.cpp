// Affine patches over the synthetic face.
#include "face_testing/SyntheticFacePatches.h"

#include "mw/model/Patches.h"

#include <stdexcept>

namespace face_testing {

SyntheticFacePatches::SyntheticFacePatches(SyntheticFace const& face, std::uint32_t patchRows,
                                           std::uint32_t patchColumns)
    : grid_(patchGrid(face.shape().rows + 1, face.shape().columns + 1, patchRows, patchColumns, 2))
{
    for (std::size_t v = 0; v < face.geo().pointsCount(); ++v) {
        // patches() and offset() both use these scaled positions, so the two agree.
        base_.push_back(glm::dvec2(face.geo().point(v)) / 10.0);
    }
}

mw::model::Patches SyntheticFacePatches::patches() const
{
    const auto vertices = static_cast<Eigen::Index>(base_.size());
    // Three rows per vertex, for x, y and z.
    Eigen::MatrixXd mods = Eigen::MatrixXd::Zero(3 * vertices, ARGS_PER_PATCH);
    for (Eigen::Index v = 0; v < vertices; ++v) {
        glm::dvec2 const& p = base_[static_cast<std::size_t>(v)];
        // Per patch, a vertex moves by t + x · a + y · b: translation, then x times perX, then y
        // times perY.
        mods.block(3 * v, 0, 3, 3).setIdentity();
        mods.block(3 * v, 3, 3, 3) = p.x * Eigen::Matrix3d::Identity();
        mods.block(3 * v, 6, 3, 3) = p.y * Eigen::Matrix3d::Identity();
    }
    return mw::model::Patches(mods, grid_.vertexPatches);
}

std::vector<double> SyntheticFacePatches::uniformArgs(glm::dvec3 const& translation, glm::dvec3 const& perX,
                                                      glm::dvec3 const& perY) const
{
    std::vector<double> args;
    // Nine values per patch, in patch order: translation, perX, perY.
    for (std::uint64_t patch = 0; patch < grid_.patchCount; ++patch) {
        for (glm::dvec3 const& part : {translation, perX, perY}) {
            args.insert(args.end(), {part.x, part.y, part.z});
        }
    }
    return args;
}

glm::dvec3 SyntheticFacePatches::offset(std::size_t vertex, wn::utils::View<double const> args) const
{
    // Throws unless the args hold exactly nine values per patch.
    if (args.size() != argsCount()) {
        throw std::invalid_argument("synthetic face patches: nine arguments per patch");
    }
    glm::dvec2 const& p = base_[vertex];
    glm::dvec3 sum(0.0);
    // A vertex's offset is the mean of the affine offsets of the patches that hold it.
    for (const std::uint64_t patch : grid_.vertexPatches[vertex]) {
        double const* a = args.data() + ARGS_PER_PATCH * patch;
        sum += glm::dvec3(a[0], a[1], a[2]) + p.x * glm::dvec3(a[3], a[4], a[5]) + p.y * glm::dvec3(a[6], a[7], a[8]);
    }
    return sum / static_cast<double>(grid_.vertexPatches[vertex].size());
}

glm::dvec3 SyntheticFacePatches::offset(wn::geo::SurfacePoint const& point, wn::utils::View<double const> args) const
{
    glm::dvec3 sum(0.0);
    // A surface point's offset blends its three corners' offsets by its barycentrics.
    for (int j = 0; j < 3; ++j) {
        sum += static_cast<double>(point.bar[j]) * offset(point.pointIds[j], args);
    }
    return sum;
}

} // namespace face_testing
