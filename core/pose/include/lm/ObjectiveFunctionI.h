// The interface the optimiser drives: residuals and their Jacobian at a parameter vector.
#pragma once

#include <cstdint>
#include <span>

namespace lm {

template <typename Jacobian>
class ObjectiveFunctionI {
public:
    virtual ~ObjectiveFunctionI() = default;

    // Fills all measurementCount() residuals at params and, only when computeJacobian is true, the
    // Jacobian (row i: derivatives of residual i; column j: parameter j). The Jacobian comes from
    // initializeJacobian(). Returns false when the objective cannot be evaluated at params.
    virtual bool computeView(std::span<const double> params, std::span<double> residuals, Jacobian& jacobian,
                             bool computeJacobian) const = 0;

    // A Jacobian of the right shape for this objective.
    virtual Jacobian initializeJacobian() const = 0;

    virtual std::uint64_t paramCount() const = 0;
    virtual std::uint64_t measurementCount() const = 0;
};

} // namespace lm
