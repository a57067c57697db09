// Orderings of float measures that stay strict weak orderings when a value is NaN, so that sorting
// and selection never run past their range on a bad measure: NaN ranks after every number.
#pragma once

#include <cmath>

namespace tracking::detail {

// Higher values first, NaN last.
inline bool greaterNanLast(float a, float b)
{
    if (std::isnan(b))
        return !std::isnan(a);
    return a > b;
}

// Lower values first, NaN last.
inline bool lessNanLast(float a, float b)
{
    if (std::isnan(b))
        return !std::isnan(a);
    return a < b;
}

} // namespace tracking::detail
