// Huber and Tukey weights over a robust scale estimate.
#include "lm/RobustLosses.h"
#include "wn/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace lm {
namespace {

constexpr double kHuberScale = 1.4826;
constexpr double kTukeyScale = 4.6851;
constexpr double kMadToSigma = 1.4826;
constexpr double kSmallSampleCorrection = 5.1891; // kMadToSigma * 3.5

} // namespace

namespace detail {

double computeSigmaSquared(std::span<const double> residuals, double c)
{
    WN_CHECK_ARGUMENT(!residuals.empty());
    const std::size_t n = residuals.size();
    std::vector<double> sorted(residuals.begin(), residuals.end());
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(sorted.begin(), middle, sorted.end(),
                     [](double a, double b) { return std::abs(a) < std::abs(b); });
    const double median = std::abs(*middle);
    const double k = n < 4 ? kSmallSampleCorrection : kMadToSigma * (1.0 + 5.0 / (2.0 * static_cast<double>(n) - 6.0));
    const double sigma = c * k * median;
    return sigma * sigma;
}

} // namespace detail

std::vector<double> HuberLoss::computeWeights(std::span<const double> residuals) const
{
    std::vector<double> weights(residuals.size());
    if (residuals.empty())
        return weights;
    const double s2 = detail::computeSigmaSquared(residuals, kHuberScale);
    for (std::size_t i = 0; i < residuals.size(); ++i) {
        const double r2 = residuals[i] * residuals[i];
        weights[i] = s2 >= r2 ? 1.0 : std::sqrt(std::sqrt(s2 / r2));
    }
    return weights;
}

std::vector<double> TukeyLoss::computeWeights(std::span<const double> residuals) const
{
    std::vector<double> weights(residuals.size());
    if (residuals.empty())
        return weights;
    const double s2 = detail::computeSigmaSquared(residuals, kTukeyScale);
    for (std::size_t i = 0; i < residuals.size(); ++i) {
        const double r2 = residuals[i] * residuals[i];
        weights[i] = r2 >= s2 ? 0.0 : 1.0 - r2 / s2;
    }
    return weights;
}

std::vector<std::shared_ptr<LossFunction>> buildHuberAndTukeyBundle()
{
    return {std::make_shared<HuberLoss>(), std::make_shared<TukeyLoss>()};
}

} // namespace lm
