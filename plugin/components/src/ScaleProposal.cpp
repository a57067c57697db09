// The scale proposed for a newly chosen model file: a model whose largest extent is far from a
// third of the layer's width + height is offered the scale that brings it to that size, cut to one
// or two significant digits. Integer steps run in 64 bits and float-to-integer conversions saturate.
#include "components/CustomGeoManager.h"

#include "utils/Saturating.h"

#include <cmath>
#include <limits>

namespace components {

namespace {

// 10 raised to a whole exponent, as an integer that saturates.
std::int64_t powerOfTen(float exponent)
{
    return utils::toInt64Saturating(std::pow(10.0, static_cast<double>(exponent)));
}

std::int64_t saturatingProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return product;
}

// The percentage offered for the exact percentage `p`: two significant digits above 100, one below
// 1, else the nearest whole number (halves upward).
float suggestedPercent(float p)
{
    if (p > 100.0f) {
        const std::int64_t unit = powerOfTen(std::floor(std::log10(p)) - 1.0f);
        const std::int64_t digits = utils::toInt32Saturating(p / static_cast<float>(unit));
        return static_cast<float>(saturatingProduct(digits, unit));
    }
    if (p < 1.0f) {
        const std::int64_t unit = powerOfTen(-std::floor(std::log10(p)));
        const std::int32_t digits = utils::toInt32Saturating(p * static_cast<float>(unit));
        return static_cast<float>(digits) / static_cast<float>(unit);
    }
    return std::floor(p + 0.5f);
}

} // namespace

CustomGeoManager::ScaleProposal CustomGeoManager::proposeScale(float largestExtent, std::int32_t width,
                                                               std::int32_t height)
{
    const std::int64_t target = (std::int64_t{width} + std::int64_t{height}) / 3;
    // An empty model's box is inverted and a broken one not finite; a layer of a pixel or two has no
    // size to aim at. Either would offer a scale of zero or divide by zero.
    if (!std::isfinite(largestExtent) || !(largestExtent > 0.0f) || target <= 0) {
        return {};
    }
    ScaleProposal proposal;
    proposal.suggestedPercent = suggestedPercent(static_cast<float>(target) / largestExtent * 100.0f);
    if (static_cast<double>(target) * 0.1 > static_cast<double>(largestExtent)) {
        proposal.outline = SizeOutline::TOO_SMALL;
    } else if (largestExtent > static_cast<float>(target * 5)) {
        proposal.outline = SizeOutline::TOO_BIG;
    }
    return proposal;
}

} // namespace components
