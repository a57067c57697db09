// Loss of residual vectors that end in helper residuals: soft bands around extra correspondences.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "lm/LossFunction.h"

namespace lm {

// The last 2 x helperValues.size() residuals are helper residuals, helper h owning residuals
// 2h and 2h + 1 of that tail; the ones before them are main residuals.
//
// Main residuals get the inner loss (if any) and, when helpers are present, the factor
// s = min(1, sqrt(transitionDiff / (0.5 M))) for M main residuals (1 when M = 0).
// A helper residual e with half-width d is replaced by sqrt(g(e)) inside the margin f = d + 0.5,
// g(x) = 1 + s^2 x^2 / (2 f^2) + exp(-8 (d - x)) + exp(-8 (d + x)), and by the straight
// continuation g(h) + g'(h) (e - h) of g at h = +-f outside it. Its Jacobian factor is the true
// derivative of that value, not a weight.
class HelpersLoss : public LossFunction {
public:
    // e^4 - 1 within two units in the last place: where the main scale starts to shrink.
    static constexpr double transitionDiff = 53.59815003314422;

    HelpersLoss(std::vector<double> helperValues, std::shared_ptr<LossFunction> innerLoss);

    std::vector<double> computeWeights(std::span<const double> residuals) const override;
    void compute(std::span<double> residuals) const override;
    void compute(std::span<double> residuals, std::span<double> scales) const override;

    std::uint64_t helperResidualCount() const { return helperResidualCount_; }
    const std::vector<double>& helperValues() const { return helperValues_; }
    const std::shared_ptr<LossFunction>& innerLoss() const { return innerLoss_; }

private:
    // Transforms the helper tail of residuals; writes the factors into scales when it is not empty.
    void applyHelpersLoss(std::span<double> residuals, std::span<double> scales, double mainScale) const;

    std::uint64_t helperResidualCount_;
    std::vector<double> helperValues_;
    std::shared_ptr<LossFunction> innerLoss_;
};

} // namespace lm
