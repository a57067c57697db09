// Smoothing terms that hold a solved rigid pose near its starting pose: camera-space translation of
// the model origin, rotation angle, and focal length. Each is one residual row over free parameters.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "lm/ParametersFixer.h"
#include "lm/RegularizationBase.h"

namespace cn::pnp {

// Full indices of the rotation and of the translation parameters.
inline constexpr std::array<std::size_t, 3> AFFECTED_ROT_IDS = {0, 1, 2};
inline constexpr std::array<std::size_t, 3> AFFECTED_TR_IDS = {3, 4, 5};

using Regularizations = std::vector<std::shared_ptr<lm::RegularizationI>>;

// weight * (signed change of one camera coordinate of the model origin), for the camera axis given
// by one row (V[0][r], V[1][r], V[2][r], V[3][r]) of the view matrix V.
class ModelViewTranslationRegularization : public lm::RegularizationBase {
public:
    // ids are full translation indices (3, 4, 5); the free ones are affected and their values in
    // freeParams become the reference.
    ModelViewTranslationRegularization(const std::vector<double>& freeParams, const glm::vec4& viewRow,
                                       std::span<const std::size_t> ids, const lm::ParametersFixer& fixer,
                                       double weight);

    double computeRegularizationPenalty(std::span<const double> params) const override;
    // weight * coefficient per affected parameter.
    void fillDerivativesByAffectedParams(std::span<const double> params, double penalty,
                                         std::vector<double>& out) const override;

private:
    std::vector<double> references_;
    std::vector<double> coefficients_;
    double weight_;
};

// weight * the angle (radians, in [0, 2 pi]) of the rotation from the reference rotation to the
// current one. A held rotation parameter counts as 0 in both. Derivatives are forward differences.
class RotationRegularization : public lm::RegularizationBase {
public:
    // The fixer is kept by reference and must outlive the term.
    RotationRegularization(const std::vector<double>& freeParams, std::span<const std::size_t> ids,
                           const lm::ParametersFixer& fixer, double weight, bool rodrigues);

    double computeRegularizationPenalty(std::span<const double> params) const override;

private:
    glm::dvec3 rotationOf(std::span<const double> params) const;

    glm::vec3 reference_;
    glm::dquat inverseReference_;
    double weight_;
    bool rodrigues_;
    const lm::ParametersFixer& fixer_;
};

// weight * (focal length - reference).
class FocalLengthRegularization : public lm::RegularizationBase {
public:
    FocalLengthRegularization(std::size_t freeIndex, double reference, double weight);

    double computeRegularizationPenalty(std::span<const double> params) const override;
    void fillDerivativesByAffectedParams(std::span<const double> params, double penalty,
                                         std::vector<double>& out) const override;

private:
    double reference_;
    double weight_;
};

// Appends, for the weights that are not zero (NaN counts as not zero), the x and y translation
// terms (view rows 0 and 1, weight xyWeight), the depth term (row 2) and the rotation term, in this
// order. Translation weights are dropped when no translation parameter is free, the rotation weight
// when no rotation parameter is free. freeParams are the starting free parameters.
void configureGlobalTransformSmoothingRegularization(float xyWeight, float depthWeight, float rotationWeight,
                                                     const std::vector<double>& freeParams, const glm::mat4& view,
                                                     bool rodrigues, const lm::ParametersFixer& fixer,
                                                     Regularizations& terms);

// Appends a focal-length term unless the weight is zero or freeIndex is lm::ParametersFixer::UNDEFINED_IDX.
void configureFocalLengthSmoothingRegularization(float weight, double reference, std::size_t freeIndex,
                                                 Regularizations& terms);

} // namespace cn::pnp
