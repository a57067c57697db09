// One regularisation term: a single residual row over a few parameters.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lm {

class RegularizationI {
public:
    virtual ~RegularizationI() = default;

    // The term's residual at params (the optimiser squares it).
    virtual double computeRegularizationPenalty(std::span<const double> params) const = 0;

    // Writes the derivative by each affected parameter, in affectedParamsIds() order, into out
    // (already sized to it). penalty is this term's residual at params.
    virtual void fillDerivativesByAffectedParams(std::span<const double> params, double penalty,
                                                 std::vector<double>& out) const = 0;

    // Indices of the parameters the residual depends on.
    virtual const std::vector<std::uint64_t>& affectedParamsIds() const = 0;
};

} // namespace lm
