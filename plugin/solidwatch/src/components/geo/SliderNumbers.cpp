// Slider values as primitive sizes and segment counts.
#include "solidwatch/components/geo/SliderNumbers.h"

#include "utils/Saturating.h"

#include <algorithm>
#include <cmath>

namespace solidwatch::components::geo {
namespace {

// Explicit, so that the result does not depend on the thread's floating-point rounding mode.
double roundHalfEven(double value)
{
    if (!std::isfinite(value)) {
        return value;
    }
    if (std::fabs(value - std::trunc(value)) == 0.5) {
        return 2.0 * std::round(value / 2.0);
    }
    return std::round(value);
}

} // namespace

float sizeOfSlider(double value)
{
    return static_cast<float>(value);
}

std::int32_t roundToInt32HalfEven(double value)
{
    return utils::toInt32Saturating(roundHalfEven(value));
}

std::int32_t countOfSlider(double value)
{
    return std::max(roundToInt32HalfEven(value), 0);
}

} // namespace solidwatch::components::geo
