// Huber and Tukey weights over a robust scale estimate.
#include "lm/RobustLosses.h"
#include "wn/Exceptions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

namespace lm {
namespace {

constexpr double kHuberScale = 1.4826;
constexpr double kTukeyScale = 4.6851;
constexpr double kMadToSigma = 1.4826;
constexpr double kSmallSampleCorrection = 5.1891; // kMadToSigma * 3.5

// Below this many residuals a partial sort is the quicker search.
constexpr std::size_t kRadixSelectionMinSize = 1024;

// The k-th smallest key (from 0) by most-significant-byte radix selection: each pass keeps only the
// keys sharing the wanted key's byte, so the work is about two passes over all keys whatever their
// spread. Four histograms and a branch-free filter keep the passes free of stalls on runs of equal
// bytes and of mispredicted branches. `keys` and `scratch` are working storage.
std::uint64_t selectKth(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& scratch, std::size_t k)
{
    for (int shift = 56; shift >= 0 && keys.size() > 1; shift -= 8) {
        const std::size_t n = keys.size();
        std::array<std::uint32_t, 4 * 256> counts{};
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++counts[(keys[i] >> shift) & 0xFFu];
            ++counts[256 + ((keys[i + 1] >> shift) & 0xFFu)];
            ++counts[512 + ((keys[i + 2] >> shift) & 0xFFu)];
            ++counts[768 + ((keys[i + 3] >> shift) & 0xFFu)];
        }
        for (; i < n; ++i)
            ++counts[(keys[i] >> shift) & 0xFFu];
        std::uint64_t digit = 0;
        std::size_t inDigit = 0;
        for (;; ++digit) {
            inDigit = std::size_t{counts[digit]} + counts[256 + digit] + counts[512 + digit] + counts[768 + digit];
            if (k < inDigit)
                break;
            k -= inDigit;
        }
        if (inDigit == n)
            continue;
        scratch.resize(n);
        std::size_t kept = 0;
        for (const std::uint64_t key : keys) {
            scratch[kept] = key;
            kept += ((key >> shift) & 0xFFu) == digit ? 1 : 0;
        }
        scratch.resize(kept);
        keys.swap(scratch);
    }
    return keys[k];
}

// |r| of the residual at position n / 2 of the residuals ordered by magnitude, found without
// reordering them. The bit patterns of non-negative doubles order like their values, so the
// magnitude at that position is the key at that position; a NaN has no such order and gets none,
// and so do lists short enough for the partial sort.
std::optional<double> upperMedianMagnitude(std::span<const double> residuals)
{
    if (residuals.size() < kRadixSelectionMinSize)
        return std::nullopt;
    thread_local std::vector<std::uint64_t> keys;
    thread_local std::vector<std::uint64_t> scratch;
    keys.resize(residuals.size());
    for (std::size_t i = 0; i < residuals.size(); ++i) {
        const double magnitude = std::abs(residuals[i]);
        if (std::isnan(magnitude))
            return std::nullopt;
        keys[i] = std::bit_cast<std::uint64_t>(magnitude);
    }
    return std::bit_cast<double>(selectKth(keys, scratch, residuals.size() / 2));
}

} // namespace

namespace detail {

double computeSigmaSquared(std::span<const double> residuals, double c)
{
    WN_CHECK_ARGUMENT(!residuals.empty());
    const std::size_t n = residuals.size();
    std::optional<double> median = upperMedianMagnitude(residuals);
    if (!median) {
        // Few residuals, or a NaN among them (the magnitudes then have no order): the partial sort.
        std::vector<double> sorted(residuals.begin(), residuals.end());
        const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(n / 2);
        std::nth_element(sorted.begin(), middle, sorted.end(),
                         [](double a, double b) { return std::abs(a) < std::abs(b); });
        median = std::abs(*middle);
    }
    const double k = n < 4 ? kSmallSampleCorrection : kMadToSigma * (1.0 + 5.0 / (2.0 * static_cast<double>(n) - 6.0));
    const double sigma = c * k * *median;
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
