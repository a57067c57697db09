// Forward-difference derivatives of a regularisation penalty.
#include "lm/RegularizationBase.h"

namespace lm {
namespace {

constexpr double kStep = 0.01;
// Must stay the reciprocal of kStep, since multiplying by it replaces dividing by the step.
constexpr double kInverseStep = 100.0;

} // namespace

void RegularizationBase::fillDerivativesByAffectedParams(std::span<const double> params, double penalty,
                                                         std::vector<double>& out) const
{
    // A perturbed copy, so params stays as given.
    std::vector<double> shifted(params.begin(), params.end());
    for (std::size_t k = 0; k < affectedIds_.size(); ++k) {
        double& p = shifted[affectedIds_[k]];
        p += kStep;
        const double moved = computeRegularizationPenalty(shifted);
        // Restored before the next parameter, so each difference moves one parameter only. out[k]
        // belongs to affectedIds_[k], so out must hold one slot per affected parameter.
        p += -kStep;
        out[k] = (moved - penalty) * kInverseStep;
    }
}

} // namespace lm
