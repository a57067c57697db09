// Robust losses: reweighting of residuals (and of the matching Jacobian rows).
#pragma once

#include <span>
#include <vector>

namespace lm {

class LossFunction {
public:
    virtual ~LossFunction() = default;

    // One weight per residual.
    virtual std::vector<double> computeWeights(std::span<const double> residuals) const = 0;

    // Replaces the residuals by their weighted values.
    virtual void compute(std::span<double> residuals) const = 0;

    // As compute(residuals); also writes into scales (same length) the factor by which each
    // Jacobian row must be multiplied.
    virtual void compute(std::span<double> residuals, std::span<double> scales) const = 0;
};

// A loss that multiplies each residual, and its Jacobian row, by its weight.
class WeightedLossFunctionBase : public LossFunction {
public:
    void compute(std::span<double> residuals) const override;
    void compute(std::span<double> residuals, std::span<double> scales) const override;
};

} // namespace lm
