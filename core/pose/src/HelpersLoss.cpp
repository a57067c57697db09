// Helper residuals held inside soft bands; main residuals scaled down when there are many.
#include "lm/HelpersLoss.h"
#include "wn/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lm {
namespace {

// Steepness of the band's exponential walls: one unit past the half-width, a wall term is e^8,
// about 3000.
constexpr double kBandSlope = 8.0;
// Distance past the half-width where the band is no longer evaluated directly and is continued as
// a straight line. It also sets the parabola's width.
constexpr double kBandMargin = 0.5;
// Floor for both sides of the weight ratio in computeWeights, so a zero residual yields a finite
// weight.
constexpr double kSmallestRatioOperand = std::numeric_limits<double>::epsilon();

// Scale of the main residuals, so that many of them do not drown the helpers.
double computeResidualsWeights(std::size_t mainCount)
{
    if (mainCount == 0)
        return 1.0;
    // Capped at 1 until mainCount exceeds 2 * transitionDiff, then falls as one over the square
    // root of the count. For example, mainCount = 8 * transitionDiff gives sqrt(1/4) = 0.5.
    return std::min(1.0, std::sqrt(HelpersLoss::transitionDiff / (0.5 * static_cast<double>(mainCount))));
}

// g and g' of one helper's band: a parabola with steep exponential walls at +-halfWidth.
struct Band {
    double halfWidth;
    double scaleSquared;

    double margin() const { return halfWidth + kBandMargin; }

    double value(double x) const
    {
        const double f = margin();
        // At x = 0 each wall term is e^(-8 * halfWidth), so the value sits just above 1. Near
        // +-halfWidth a wall term reaches 1 and then climbs steeply.
        return 1.0 + scaleSquared * x * x / (2.0 * f * f) + std::exp(-kBandSlope * (halfWidth - x)) +
            std::exp(-kBandSlope * (halfWidth + x));
    }

    double derivative(double x) const
    {
        const double f = margin();
        return scaleSquared * x / (f * f) + kBandSlope * std::exp(-kBandSlope * (halfWidth - x)) -
            kBandSlope * std::exp(-kBandSlope * (halfWidth + x));
    }
};

} // namespace

HelpersLoss::HelpersLoss(std::vector<double> helperValues, std::shared_ptr<LossFunction> innerLoss)
    : helperResidualCount_(2 * helperValues.size()), helperValues_(std::move(helperValues)),
      innerLoss_(std::move(innerLoss))
{}

void HelpersLoss::applyHelpersLoss(std::span<double> residuals, std::span<double> scales, double mainScale) const
{
    const std::size_t n = residuals.size();
    const std::size_t h = helperResidualCount_;
    for (std::size_t i = 0; i < h; ++i) {
        // Each helper value feeds two consecutive residuals (i / 2), which share its half-width.
        // The parabola is scaled by mainScale squared, the same weight the main residuals receive.
        const Band band{helperValues_[i / 2], mainScale * mainScale};
        // Helper residuals are the last h entries; everything before them is a main residual.
        double& e = residuals[n - h + i];
        const double f = band.margin();
        double value = 0.0;
        double factor = 0.0;
        // Inside the margin the residual becomes sqrt(g), so its square is the band itself. The
        // factor is the chain-rule derivative g' / (2 sqrt(g)).
        if (f > std::abs(e)) {
            value = std::sqrt(band.value(e));
            factor = band.derivative(e) / (2.0 * value);
        } else {
            // Beyond the margin, g is replaced by its tangent at the nearer edge, so growth stays
            // linear instead of exponential. For example, halfWidth 1 puts the edge at +-1.5.
            const double edge = std::copysign(f, e);
            factor = band.derivative(edge);
            value = band.value(edge) + factor * (e - edge);
        }
        e = value;
        // The value-only compute passes an empty span, so no scales are written.
        if (!scales.empty())
            scales[n - h + i] = factor;
    }
}

void HelpersLoss::compute(std::span<double> residuals) const
{
    // Residuals are laid out as main residuals followed by exactly helperResidualCount_ helper
    // residuals.
    WN_CHECK_ARGUMENT(residuals.size() >= helperResidualCount_);
    const std::size_t mainCount = residuals.size() - helperResidualCount_;
    const std::span<double> main = residuals.first(mainCount);
    // The inner loss acts on the raw main residuals, before the count-based scaling.
    if (innerLoss_)
        innerLoss_->compute(main);
    const double s = computeResidualsWeights(mainCount);
    // Scaling happens only when both kinds exist. With no helpers, the main residuals stay as the
    // inner loss left them.
    if (mainCount > 0 && helperResidualCount_ > 0) {
        for (double& r : main)
            r *= s;
    }
    applyHelpersLoss(residuals, {}, s);
}

void HelpersLoss::compute(std::span<double> residuals, std::span<double> scales) const
{
    WN_CHECK_ARGUMENT(residuals.size() >= helperResidualCount_);
    WN_CHECK_ARGUMENT(scales.size() == residuals.size());
    const std::size_t mainCount = residuals.size() - helperResidualCount_;
    const std::span<double> main = residuals.first(mainCount);
    const std::span<double> mainScales = scales.first(mainCount);
    if (innerLoss_)
        innerLoss_->compute(main, mainScales);
    const double s = computeResidualsWeights(mainCount);
    if (mainCount > 0 && helperResidualCount_ > 0) {
        for (double& r : main)
            r *= s;
        // Scales are multiplied too, so the main residuals' Jacobian rows match their scaled
        // values.
        for (double& scale : mainScales)
            scale *= s;
    }
    applyHelpersLoss(residuals, scales, s);
}

std::vector<double> HelpersLoss::computeWeights(std::span<const double> residuals) const
{
    WN_CHECK_ARGUMENT(residuals.size() >= helperResidualCount_);
    const std::size_t n = residuals.size();
    const std::size_t mainCount = n - helperResidualCount_;
    const double s = computeResidualsWeights(mainCount);
    std::vector<double> weights(n, 1.0);
    if (innerLoss_) {
        const std::vector<double> inner = innerLoss_->computeWeights(residuals.first(mainCount));
        for (std::size_t j = 0; j < mainCount; ++j)
            weights[j] = inner[j] * s;
    }
    if (helperResidualCount_ > 0) {
        // Copied because applyHelpersLoss rewrites in place and the input is read-only.
        std::vector<double> transformed(residuals.begin(), residuals.end());
        applyHelpersLoss(transformed, {}, s);
        for (std::size_t i = n - helperResidualCount_; i < n; ++i) {
            // The weight is the transformed helper over the raw one. For example, raw 0.5 becoming
            // 1.2 gives 2.4, and a raw 0 meets the epsilon floor instead of a division by zero.
            weights[i] =
                std::max(transformed[i], kSmallestRatioOperand) / std::max(residuals[i], kSmallestRatioOperand);
        }
    }
    return weights;
}

} // namespace lm
