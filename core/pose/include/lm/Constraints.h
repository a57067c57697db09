// Box bounds of an optimisation: one (lower, upper) pair per optimised parameter.
#pragma once

#include <utility>
#include <vector>

namespace lm {

// Empty, or of any length other than the parameter count, means "no bounds".
using Constraints = std::vector<std::pair<double, double>>;

namespace detail {

// Clamps each parameter into its pair; does nothing when the lengths differ. NaN stays NaN.
void applyConstraints(const Constraints& constraints, std::vector<double>& params);

} // namespace detail
} // namespace lm
