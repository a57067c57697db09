// Vector norms used by the optimiser's stopping tests.
#pragma once

#include <span>

namespace lm::detail {

// Euclidean norm (the square root of the sum of squares); 0 for an empty vector.
double norm(std::span<const double> v);

// Largest absolute value; 0 for an empty vector.
double infNorm(std::span<const double> v);

} // namespace lm::detail
