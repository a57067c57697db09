// Reprojection residuals of surface points on a posed rigged geometry, with a forward-difference
// Jacobian that re-poses only the moved bone and its descendants.
#pragma once

#include "lm/ObjectiveFunctionBase.h"
#include "wn/geo/RiggedGeo.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rg {

// Parameters: the free entries of the rigged pose vector (see rg/detail/Params.h). Residuals 2i and
// 2i + 1: projected x and y of surface point i minus its image point. The geometry and both point
// lists are referenced and must outlive the objective; point indices are not checked.
class RiggedGeoLMObjective : public lm::MatrixBasedObjective {
public:
    // Step of the forward differences.
    static constexpr double kStep = 0.01;

    // An empty fixedMask holds nothing.
    RiggedGeoLMObjective(const wn::geo::RiggedGeo& riggedGeo, const glm::dmat4& initialGlobalTransform,
                         const glm::dmat4& cameraMatrix, const std::vector<wn::geo::SurfacePoint>& surfacePoints,
                         const std::vector<glm::vec2>& imagePoints, std::vector<double> fixedParams,
                         std::vector<bool> fixedMask);

    // Always true.
    bool computeView(std::span<const double> params, std::span<double> residuals,
                     lm::detail::MatrixCv<double>& jacobian, bool computeJacobian) const override;

    // Surface point i posed by the bone globals, before the model matrix.
    glm::dvec3 skinnedPoint(std::size_t i, const std::vector<glm::dmat4>& globals) const;
    // The same from the posed corners (one per entry of the used geometry points).
    glm::dvec3 skinnedPoint(std::size_t i, const std::vector<glm::dvec3>& posedCorners) const;
    // model x (skinned point, 1).
    glm::dvec4 transformPoint(std::size_t i, const std::vector<glm::dmat4>& globals, const glm::dmat4& model) const;
    // Residuals of every point for the given model matrix and bone globals.
    void fillErrorVector(const glm::dmat4& model, const std::vector<glm::dmat4>& globals,
                         std::span<double> residuals) const;

    const std::vector<bool>& fixedMask() const { return fixedMask_; }
    const glm::dmat4& cameraMatrix() const { return cameraMatrix_; }

private:
    // Residuals 2i, 2i + 1 of a model-space point.
    void projectInto(const glm::dmat4& model, const glm::dvec3& skinned, std::size_t i,
                     std::span<double> residuals) const;
    // Forward differences over every free parameter around full, whose residuals are given.
    void fillJacobian(std::vector<double>& full, const std::vector<std::size_t>& notFixedIds, const glm::dmat4& global,
                      const std::vector<glm::dmat4>& globals, const std::vector<glm::dmat4>& parentGlobals,
                      const std::vector<glm::dvec3>& posedCorners, const std::vector<glm::dvec3>& skinned,
                      std::span<const double> residuals, lm::detail::MatrixCv<double>& jacobian) const;

    glm::dmat4 cameraMatrix_;
    const wn::geo::RiggedGeo& geo_;
    glm::dmat4 initialGlobalTransform_;
    const std::vector<wn::geo::SurfacePoint>& points_;
    const std::vector<glm::vec2>& imagePoints_;
    std::vector<double> fixedParams_;
    std::vector<bool> fixedMask_;
    // The geometry points that are corners of surface points, each once, and per surface point the
    // entries of its three corners in that list: a corner shared by many surface points is posed once.
    std::vector<std::uint64_t> usedPoints_;
    std::vector<glm::uvec3> cornerEntries_;
    // Per bone: the used points and the surface points that follow the bone or one of its descendants.
    std::vector<std::vector<std::size_t>> usedPointsMovedByBone_;
    std::vector<std::vector<std::size_t>> pointsMovedByBone_;
};

} // namespace rg
