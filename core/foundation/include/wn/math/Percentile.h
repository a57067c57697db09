// Index of a percentile in a sorted list.
#pragma once

#include <cstddef>

namespace wn::math {

// min(floor(n · p), n - 1); 0 for n = 0 and for a product that is not positive.
std::size_t percentileIdx(std::size_t n, double p);

} // namespace wn::math
