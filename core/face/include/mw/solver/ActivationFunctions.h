// Activation functions: the map from the face solver's parameters to model arguments, one per argument.
// Solver-space values x map to model arguments y = calcFunction(x).
#pragma once

#include "wn/utils/View.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace mw::solver {

class ActivationFunction {
public:
    virtual ~ActivationFunction() = default;

    virtual double calcFunction(double x) const = 0;
    virtual double calcDerivative(double x) const = 0;
    virtual double calcInverse(double y) const = 0;
};

using ActivationFunctions = std::vector<std::shared_ptr<ActivationFunction const>>;

// One function per code (0 identity, 1 ELU with alpha 0.1); every argument of one code shares one
// object. Any other code throws std::invalid_argument.
//
// The ELU function has no inverse at or below -alpha. Model values at or below its value at the
// solver's lower bound -1 map to -1, so they land where the bounded solve would put them anyway.
ActivationFunctions fillActivationFunctions(std::vector<std::uint64_t> const& codes);

namespace detail {

// calcFunction of function i applied to value i; std::invalid_argument when functions are missing.
std::vector<double> computeActivationArgs(wn::utils::View<double const> values, ActivationFunctions const& functions);

} // namespace detail
} // namespace mw::solver
