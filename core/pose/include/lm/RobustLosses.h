// Huber and Tukey reweighting with a scale estimated from the residuals themselves.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "lm/LossFunction.h"

namespace lm {

// Weight 1 inside the scale, (s^2 / r^2)^(1/4) outside (s from the residuals, constant 1.4826).
class HuberLoss : public WeightedLossFunctionBase {
public:
    std::vector<double> computeWeights(std::span<const double> residuals) const override;
};

// Weight 1 - r^2 / s^2 inside the scale, 0 outside (s from the residuals, constant 4.6851).
class TukeyLoss : public WeightedLossFunctionBase {
public:
    std::vector<double> computeWeights(std::span<const double> residuals) const override;
};

// A new Huber loss, then a new Tukey loss: the default pair that pose solvers apply in turn.
std::vector<std::shared_ptr<LossFunction>> buildHuberAndTukeyBundle();

namespace detail {

// (c * k * med)^2 with med the upper median of |r| and k a small-sample correction
// (5.1891 below 4 residuals, else 1.4826 * (1 + 5 / (2n - 6))). residuals must not be empty.
double computeSigmaSquared(std::span<const double> residuals, double c);

} // namespace detail
} // namespace lm
