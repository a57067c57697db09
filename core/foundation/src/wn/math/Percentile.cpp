// Index of a percentile in a sorted list.
#include "wn/math/Percentile.h"

#include <algorithm>
#include <cstdint>

namespace wn::math {

std::size_t percentileIdx(std::size_t n, double p)
{
    const double product = double(n) * p;
    if (n == 0 || !(product > 0.0)) {
        return 0;
    }
    if (product >= double(n)) {
        return n - 1;
    }
    return std::min<std::size_t>(static_cast<std::uint64_t>(product), n - 1);
}

} // namespace wn::math
