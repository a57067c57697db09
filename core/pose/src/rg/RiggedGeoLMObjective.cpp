// Reprojection residuals of a rigged geometry and their forward-difference Jacobian.
#include "rg/RiggedGeoLMObjective.h"

#include "rg/detail/Params.h"
#include "rg/detail/SavedTransforms.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace rg {
namespace {

std::vector<bool> maskOrAllFree(std::vector<bool> fixedMask, std::size_t bonesCount)
{
    // An empty mask means that every parameter is free.
    if (fixedMask.empty())
        fixedMask.assign(detail::calcParamCount(bonesCount), false);
    return fixedMask;
}

std::uint64_t freeCount(const std::vector<bool>& mask)
{
    // The number of free parameters, which is the Jacobian's column count.
    return static_cast<std::uint64_t>(std::count(mask.begin(), mask.end(), false));
}

// Each bone with itself and its ancestors.
std::vector<std::vector<std::size_t>> lineages(const wn::geo::RiggedGeo& geo)
{
    const std::size_t bones = geo.bonesCount();
    std::vector<std::vector<std::size_t>> lineage(bones);
    for (std::size_t b = 0; b < bones; ++b)
        lineage[b].push_back(b);
    const auto descendants = detail::buildDescendants(geo.bonesForest(), bones);
    for (std::size_t a = 0; a < bones; ++a) {
        // Each ancestor a is appended to the list of every one of its descendants, after the bone
        // itself.
        for (std::size_t d : descendants[a])
            lineage[d].push_back(a);
    }
    return lineage;
}

} // namespace

// There are two residuals, x and y, per image point; maskOrAllFree runs twice because fixedMask is
// moved into the member afterwards.
RiggedGeoLMObjective::RiggedGeoLMObjective(const wn::geo::RiggedGeo& riggedGeo,
                                           const glm::dmat4& initialGlobalTransform, const glm::dmat4& cameraMatrix,
                                           const std::vector<wn::geo::SurfacePoint>& surfacePoints,
                                           const std::vector<glm::vec2>& imagePoints, std::vector<double> fixedParams,
                                           std::vector<bool> fixedMask)
    : MatrixBasedObjective(freeCount(maskOrAllFree(fixedMask, riggedGeo.bonesCount())), 2 * imagePoints.size()),
      cameraMatrix_(cameraMatrix), geo_(riggedGeo), initialGlobalTransform_(initialGlobalTransform),
      points_(surfacePoints), imagePoints_(imagePoints), fixedParams_(std::move(fixedParams)),
      fixedMask_(maskOrAllFree(std::move(fixedMask), riggedGeo.bonesCount()))
{
    // Each distinct point id gets one entry in usedPoints_, in order of first use, so a corner
    // shared by several surface points is posed only once per evaluation.
    std::unordered_map<std::uint64_t, std::uint32_t> entryOfPoint;
    cornerEntries_.reserve(points_.size());
    for (const wn::geo::SurfacePoint& sp : points_) {
        glm::uvec3 entries;
        for (int corner = 0; corner < 3; ++corner) {
            const auto [it, added] =
                entryOfPoint.emplace(sp.pointIds[corner], static_cast<std::uint32_t>(usedPoints_.size()));
            if (added)
                usedPoints_.push_back(sp.pointIds[corner]);
            // cornerEntries_ maps each surface point's three corners to those entries.
            entries[corner] = it->second;
        }
        cornerEntries_.push_back(entries);
    }

    // Moving a bone moves exactly the points it or a descendant influences (with any weight).
    const std::size_t bones = geo_.bonesCount();
    usedPointsMovedByBone_.resize(bones);
    pointsMovedByBone_.resize(bones);
    if (bones == 0)
        return;
    const auto lineage = lineages(geo_);
    const auto& influences = geo_.bindCopy().influences;
    // movedBy[b][e] records whether bone b moves used point e.
    std::vector<std::vector<bool>> movedBy(bones, std::vector<bool>(usedPoints_.size(), false));
    for (std::size_t e = 0; e < usedPoints_.size(); ++e) {
        for (const auto& influence : influences[usedPoints_[e]]) {
            // A point moves with every bone in the lineage of any bone that influences it.
            for (std::size_t b : lineage[influence.boneIdx]) {
                if (!movedBy[b][e]) {
                    movedBy[b][e] = true;
                    usedPointsMovedByBone_[b].push_back(e);
                }
            }
        }
    }
    // A surface point moves whenever any one of its three corners does.
    for (std::size_t b = 0; b < bones; ++b) {
        for (std::size_t i = 0; i < points_.size(); ++i) {
            const glm::uvec3& e = cornerEntries_[i];
            if (movedBy[b][e.x] || movedBy[b][e.y] || movedBy[b][e.z])
                pointsMovedByBone_[b].push_back(i);
        }
    }
}

// Blends the three corners by the barycentric weights, each corner posed with globals.
glm::dvec3 RiggedGeoLMObjective::skinnedPoint(std::size_t i, const std::vector<glm::dmat4>& globals) const
{
    const wn::geo::SurfacePoint& sp = points_[i];
    glm::dvec3 x(0.0);
    for (int corner = 0; corner < 3; ++corner)
        x += static_cast<double>(sp.bar[corner]) * geo_.transformedPoint(sp.pointIds[corner], globals);
    return x;
}

// Same blend, but it reads corners already posed in posedCorners through cornerEntries_.
glm::dvec3 RiggedGeoLMObjective::skinnedPoint(std::size_t i, const std::vector<glm::dvec3>& posedCorners) const
{
    const wn::geo::SurfacePoint& sp = points_[i];
    const glm::uvec3& entries = cornerEntries_[i];
    glm::dvec3 x(0.0);
    for (int corner = 0; corner < 3; ++corner)
        x += static_cast<double>(sp.bar[corner]) * posedCorners[entries[corner]];
    return x;
}

glm::dvec4 RiggedGeoLMObjective::transformPoint(std::size_t i, const std::vector<glm::dmat4>& globals,
                                                const glm::dmat4& model) const
{
    return model * glm::dvec4(skinnedPoint(i, globals), 1.0);
}

void RiggedGeoLMObjective::projectInto(const glm::dmat4& model, const glm::dvec3& skinned, std::size_t i,
                                       std::span<double> residuals) const
{
    // Rows 2i and 2i+1 hold the perspective-divided x and y minus the image point.
    const glm::dvec4 c = cameraMatrix_ * (model * glm::dvec4(skinned, 1.0));
    residuals[2 * i] = c.x / c.w - static_cast<double>(imagePoints_[i].x);
    residuals[2 * i + 1] = c.y / c.w - static_cast<double>(imagePoints_[i].y);
}

void RiggedGeoLMObjective::fillErrorVector(const glm::dmat4& model, const std::vector<glm::dmat4>& globals,
                                           std::span<double> residuals) const
{
    // Poses every corner anew for each point, with no sharing through usedPoints_.
    for (std::size_t i = 0; i < points_.size(); ++i)
        projectInto(model, skinnedPoint(i, globals), i, residuals);
}

bool RiggedGeoLMObjective::computeView(std::span<const double> params, std::span<double> residuals,
                                       lm::detail::MatrixCv<double>& jacobian, bool computeJacobian) const
{
    std::vector<double> full;
    std::vector<std::size_t> notFixedIds;
    // full holds every parameter in order; notFixedIds lists where the free ones sit within it.
    detail::mergeParams(params, fixedParams_, fixedMask_, full, &notFixedIds);

    const std::span<const double> all(full);
    // The first block is the global transform; the remaining blocks are per-bone matrices passed
    // to calculateGlobalTransforms.
    const glm::dmat4 global = detail::paramsToMatrix(all.first(detail::kBlockSize));
    const wn::geo::BoneTransforms<double> bones =
        geo_.calculateGlobalTransforms(detail::paramsToMatrices(all.subspan(detail::kBlockSize)));
    const glm::dmat4 model = global * initialGlobalTransform_;

    std::vector<glm::dvec3> posedCorners(usedPoints_.size());
    for (std::size_t e = 0; e < usedPoints_.size(); ++e)
        posedCorners[e] = geo_.transformedPoint(usedPoints_[e], bones.globals);
    std::vector<glm::dvec3> skinned(points_.size());
    for (std::size_t i = 0; i < points_.size(); ++i) {
        skinned[i] = skinnedPoint(i, posedCorners);
        projectInto(model, skinned[i], i, residuals);
    }
    // The Jacobian reuses the posed corners, skinned points and residuals computed above.
    if (computeJacobian) {
        fillJacobian(full, notFixedIds, global, bones.globals, bones.parentGlobals, posedCorners, skinned, residuals,
                     jacobian);
    }
    return true;
}

// Builds one column per free parameter by forward differences, multiplying (f(x + kStep) - f(x))
// by kInverseStep; full is perturbed in place.
void RiggedGeoLMObjective::fillJacobian(std::vector<double>& full, const std::vector<std::size_t>& notFixedIds,
                                        const glm::dmat4& global, const std::vector<glm::dmat4>& globals,
                                        const std::vector<glm::dmat4>& parentGlobals,
                                        const std::vector<glm::dvec3>& posedCorners,
                                        const std::vector<glm::dvec3>& skinned, std::span<const double> residuals,
                                        lm::detail::MatrixCv<double>& jacobian) const
{
    constexpr double kInverseStep = 100.0;
    const auto saved = detail::buildSavedTransforms(geo_.bonesForest(), globals);
    const glm::dmat4 model = global * initialGlobalTransform_;
    std::vector<double> trial(residuals.size());
    std::vector<glm::dmat4> movedGlobals;
    std::vector<glm::dvec3> movedCorners = posedCorners;

    for (std::size_t j = 0; j < notFixedIds.size(); ++j) {
        const int col = static_cast<int>(j);
        const std::size_t p = notFixedIds[j];
        const std::size_t block = p / detail::kBlockSize;
        const double start = full[p];
        full[p] += kStep;
        const glm::dmat4 moved = detail::paramsToMatrix(
            std::span<const double>(full).subspan(block * detail::kBlockSize, detail::kBlockSize));
        // full is restored before the next column, so each column differs from the base in one
        // parameter only.
        full[p] = start;

        // The global block changes only the model matrix, so the skinned points stay fixed and
        // every row is recomputed.
        if (block == 0) {
            const glm::dmat4 movedModel = moved * initialGlobalTransform_;
            for (std::size_t i = 0; i < points_.size(); ++i)
                projectInto(movedModel, skinned[i], i, trial);
            for (std::size_t r = 0; r < residuals.size(); ++r)
                jacobian(static_cast<int>(r), col) = (trial[r] - residuals[r]) * kInverseStep;
            continue;
        }

        // Re-pose the bone and its subtree only; points that follow none of them do not move.
        const std::size_t bone = block - 1;
        movedGlobals = globals;
        // The bone's new global is its parent's global times the perturbed local matrix; its
        // descendants follow through their saved transforms relative to it.
        movedGlobals[bone] = parentGlobals[bone] * moved;
        for (const detail::SavedTransform& entry : saved[bone])
            movedGlobals[entry.boneIdx] = movedGlobals[bone] * entry.transform;
        // Rows of points the bone does not move get a zero derivative.
        for (std::size_t r = 0; r < residuals.size(); ++r)
            jacobian(static_cast<int>(r), col) = 0.0;
        for (std::size_t e : usedPointsMovedByBone_[bone])
            movedCorners[e] = geo_.transformedPoint(usedPoints_[e], movedGlobals);
        for (std::size_t i : pointsMovedByBone_[bone]) {
            projectInto(model, skinnedPoint(i, movedCorners), i, trial);
            for (std::size_t r = 2 * i; r < 2 * i + 2; ++r)
                jacobian(static_cast<int>(r), col) = (trial[r] - residuals[r]) * kInverseStep;
        }
        // movedCorners is reset to the posed corners so the next column starts from the
        // unperturbed pose.
        for (std::size_t e : usedPointsMovedByBone_[bone])
            movedCorners[e] = posedCorners[e];
    }
}

} // namespace rg
