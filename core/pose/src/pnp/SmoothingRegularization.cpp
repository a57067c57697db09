// Smoothing terms that hold a solved rigid pose near its starting pose.
#include "cn/pnp/SmoothingRegularization.h"

#include <algorithm>
#include <cmath>

#include "cn/pnp/detail/RotationMath.h"

namespace cn::pnp {
namespace {

// Free indices of the free entries of ids, in list order.
std::vector<std::uint64_t> freeIndices(std::span<const std::size_t> ids, const lm::ParametersFixer& fixer)
{
    // A fixed id maps to UNDEFINED_IDX and is dropped. The order is kept so that position k here
    // matches entry k of references_ and coefficients_ built in the constructors.
    std::vector<std::uint64_t> out;
    for (std::size_t id : ids) {
        const std::size_t index = fixer.allToNotFixedIdx(id);
        if (index != lm::ParametersFixer::UNDEFINED_IDX)
            out.push_back(index);
    }
    return out;
}

// False for an empty id list or when every id is fixed.
bool anyFree(std::span<const std::size_t> ids, const lm::ParametersFixer& fixer)
{
    return std::any_of(ids.begin(), ids.end(), [&](std::size_t id) {
        return fixer.allToNotFixedIdx(id) != lm::ParametersFixer::UNDEFINED_IDX;
    });
}

// glm stores columns, so a row is gathered as one entry from each of the four columns.
glm::vec4 viewRow(const glm::mat4& view, int row)
{
    return glm::vec4(view[0][row], view[1][row], view[2][row], view[3][row]);
}

} // namespace

ModelViewTranslationRegularization::ModelViewTranslationRegularization(const std::vector<double>& freeParams,
                                                                       const glm::vec4& viewRow,
                                                                       std::span<const std::size_t> ids,
                                                                       const lm::ParametersFixer& fixer, double weight)
    : lm::RegularizationBase(freeIndices(ids, fixer)), weight_(weight)
{
    // Skips fixed ids in the same way as freeIndices, so the three lists stay index-parallel.
    for (std::size_t id : ids) {
        const std::size_t index = fixer.allToNotFixedIdx(id);
        if (index == lm::ParametersFixer::UNDEFINED_IDX)
            continue;
        references_.push_back(freeParams[index]);
        // Translation id t takes component t - 3 of the view row; for example, id 4 takes the
        // row's y entry.
        coefficients_.push_back(viewRow[static_cast<int>(id - 3)]);
    }
}

// Computes weight × row · (t − t0) over the free entries, which is the change of one camera-space
// coordinate of the model origin. Example: identity view, row 2, weight 0.5, z moved from 1 to 3
// gives 1.0.
double ModelViewTranslationRegularization::computeRegularizationPenalty(std::span<const double> params) const
{
    const std::vector<std::uint64_t>& ids = affectedParamsIds();
    double sum = 0.0;
    for (std::size_t k = 0; k < ids.size(); ++k)
        sum += coefficients_[k] * (params[ids[k]] - references_[k]);
    return weight_ * sum;
}

// The penalty is linear, so each derivative is the constant weight × coefficient, written at the
// affected position k.
void ModelViewTranslationRegularization::fillDerivativesByAffectedParams(std::span<const double>, double,
                                                                         std::vector<double>& out) const
{
    for (std::size_t k = 0; k < coefficients_.size(); ++k)
        out[k] = weight_ * coefficients_[k];
}

RotationRegularization::RotationRegularization(const std::vector<double>& freeParams, std::span<const std::size_t> ids,
                                               const lm::ParametersFixer& fixer, double weight, bool rodrigues)
    : lm::RegularizationBase(freeIndices(ids, fixer)), weight_(weight), rodrigues_(rodrigues), fixer_(fixer)
{
    // The starting rotation comes from freeParams; fixed components stay zero in the reference.
    reference_ = glm::vec3(rotationOf(freeParams));
    // The inverse is cached so that each penalty evaluation needs only one quaternion product.
    inverseReference_ = glm::inverse(detail::rotationQuat(glm::dvec3(reference_), rodrigues_));
}

glm::dvec3 RotationRegularization::rotationOf(std::span<const double> params) const
{
    // Fixed components stay 0. The all-parameter index of each free entry selects which component
    // it fills.
    glm::dvec3 r(0.0);
    for (std::uint64_t index : affectedParamsIds()) {
        r[static_cast<int>(fixer_.notFixedToAllIdx(index))] = params[index];
    }
    return r;
}

double RotationRegularization::computeRegularizationPenalty(std::span<const double> params) const
{
    // d is the rotation from the reference to the current rotation.
    const glm::dquat d = detail::rotationQuat(rotationOf(params), rodrigues_) * inverseReference_;
    const double length = glm::length(d);
    // Rounding can carry the cosine a hair past 1; acos would then give NaN.
    const double cosine = length > 0.0 ? std::clamp(d.w / length, -1.0, 1.0) : 1.0;
    // The penalty is weight × the angle of d, 2·acos(w/|d|). Example: a 90° turn from the
    // reference gives w/|d| ≈ 0.7071, acos = π/4 and angle π/2, so weight 2 gives π.
    return weight_ * 2.0 * std::acos(cosine);
}

// Acts on one free parameter only.
FocalLengthRegularization::FocalLengthRegularization(std::size_t freeIndex, double reference, double weight)
    : lm::RegularizationBase({freeIndex}), reference_(reference), weight_(weight)
{}

double FocalLengthRegularization::computeRegularizationPenalty(std::span<const double> params) const
{
    // Linear penalty weight × (f − reference); its derivative is the constant weight.
    return weight_ * (params[affectedParamsIds().front()] - reference_);
}

void FocalLengthRegularization::fillDerivativesByAffectedParams(std::span<const double>, double,
                                                                std::vector<double>& out) const
{
    out[0] = weight_;
}

void configureGlobalTransformSmoothingRegularization(float xyWeight, float depthWeight, float rotationWeight,
                                                     const std::vector<double>& freeParams, const glm::mat4& view,
                                                     bool rodrigues, const lm::ParametersFixer& fixer,
                                                     Regularizations& terms)
{
    // A group with no free parameter gets weight zero, so it adds no term.
    if (!anyFree(AFFECTED_TR_IDS, fixer))
        xyWeight = depthWeight = 0.0f;
    if (!anyFree(AFFECTED_ROT_IDS, fixer))
        rotationWeight = 0.0f;
    // Only an exact zero skips a group; any other weight, negative included, adds terms. With
    // everything free and weights 1, 0, 0.5, this adds three terms: view rows 0 and 1, then
    // rotation.
    if (xyWeight != 0.0f) {
        for (int row : {0, 1}) {
            terms.push_back(std::make_shared<ModelViewTranslationRegularization>(freeParams, viewRow(view, row),
                                                                                 AFFECTED_TR_IDS, fixer, xyWeight));
        }
    }
    if (depthWeight != 0.0f) {
        terms.push_back(std::make_shared<ModelViewTranslationRegularization>(freeParams, viewRow(view, 2),
                                                                             AFFECTED_TR_IDS, fixer, depthWeight));
    }
    if (rotationWeight != 0.0f) {
        terms.push_back(
            std::make_shared<RotationRegularization>(freeParams, AFFECTED_ROT_IDS, fixer, rotationWeight, rodrigues));
    }
}

void configureFocalLengthSmoothingRegularization(float weight, double reference, std::size_t freeIndex,
                                                 Regularizations& terms)
{
    // Nothing is added for a zero weight or when the focal length has no free index.
    if (weight == 0.0f || freeIndex == lm::ParametersFixer::UNDEFINED_IDX)
        return;
    terms.push_back(std::make_shared<FocalLengthRegularization>(freeIndex, reference, weight));
}

} // namespace cn::pnp
