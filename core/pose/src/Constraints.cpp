// Projection of parameters onto their box bounds.
#include "lm/Constraints.h"

namespace lm::detail {

// Each params[i] is clamped into constraints[i], read as a (lower, upper) pair.
void applyConstraints(const Constraints& constraints, std::vector<double>& params)
{
    // A length mismatch leaves params untouched and reports nothing.
    if (constraints.size() != params.size())
        return;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto [lower, upper] = constraints[i];
        // With bounds (0, 1), 1.5 becomes 1 and -0.2 becomes 0; NaN fails both tests and stays.
        if (params[i] < lower) {
            params[i] = lower;
        } else if (params[i] > upper) {
            params[i] = upper;
        }
    }
}

} // namespace lm::detail
