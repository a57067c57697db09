// Losses that scale each residual and its Jacobian row by one weight.
#include "lm/LossFunction.h"

#include <algorithm>

namespace lm {

void WeightedLossFunctionBase::compute(std::span<double> residuals) const
{
    const std::vector<double> weights = computeWeights(residuals);
    for (std::size_t i = 0; i < residuals.size(); ++i)
        residuals[i] *= weights[i];
}

void WeightedLossFunctionBase::compute(std::span<double> residuals, std::span<double> scales) const
{
    const std::vector<double> weights = computeWeights(residuals);
    for (std::size_t i = 0; i < residuals.size(); ++i)
        residuals[i] *= weights[i];
    std::copy(weights.begin(), weights.end(), scales.begin());
}

} // namespace lm
