// Norms of the optimiser's stopping tests.
#include "lm/detail/Norms.h"

#include <cmath>

namespace lm::detail {

double norm(std::span<const double> v)
{
    double sum = 0.0;
    for (double x : v)
        sum += x * x;
    return std::sqrt(sum);
}

double infNorm(std::span<const double> v)
{
    double largest = 0.0;
    for (double x : v)
        largest = std::max(largest, std::abs(x));
    return largest;
}

} // namespace lm::detail
