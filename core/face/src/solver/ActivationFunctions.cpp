// The identity and ELU activation functions of the face solver.
#include "mw/solver/ActivationFunctions.h"

#include "wn/Exceptions.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace mw::solver {
namespace {

// These are the codes stored in options.activationFunctions. Any other code is rejected by
// fillActivationFunctions.
constexpr std::uint64_t IDENTITY_CODE = 0;
constexpr std::uint64_t ELU_CODE = 1;

class IdentityActivationFunction : public ActivationFunction {
public:
    double calcFunction(double x) const override { return x; }
    double calcDerivative(double) const override { return 1.0; }
    double calcInverse(double y) const override { return y; }
};

// f(x) = x for x ≥ 0 and 0.1(eˣ − 1) below zero, so negative outputs stay above −0.1.
class ELUActivationFunction : public ActivationFunction {
public:
    double calcFunction(double x) const override { return x >= 0.0 ? x : alpha * (std::exp(x) - 1.0); }
    double calcDerivative(double x) const override { return x >= 0.0 ? 1.0 : alpha * std::exp(x); }
    double calcInverse(double y) const override
    {
        if (y >= 0.0) {
            return y;
        }
        // Below the value at the solver's bound the logarithm would leave the bounds or be undefined.
        if (y <= calcFunction(LOWER_BOUND)) {
            return LOWER_BOUND;
        }
        // For example, f(−1) ≈ −0.0632, so y = −0.08 returns −1. For y = −0.05 the result is
        // log(0.5) ≈ −0.693.
        return std::log(y / alpha + 1.0);
    }

    const double alpha = 0.1;

private:
    static constexpr double LOWER_BOUND = -1.0;
};

} // namespace

ActivationFunctions fillActivationFunctions(std::vector<std::uint64_t> const& codes)
{
    // One shared instance per kind, so every entry with the same code points to the same object.
    const auto identity = std::make_shared<IdentityActivationFunction const>();
    const auto elu = std::make_shared<ELUActivationFunction const>();
    ActivationFunctions functions;
    functions.reserve(codes.size());
    for (const std::uint64_t code : codes) {
        if (code == IDENTITY_CODE) {
            functions.push_back(identity);
        } else if (code == ELU_CODE) {
            functions.push_back(elu);
        } else {
            // Unknown codes throw std::invalid_argument, not a model-loading exception.
            throw std::invalid_argument("unknown activation function code " + std::to_string(code));
        }
    }
    return functions;
}

namespace detail {

std::vector<double> computeActivationArgs(wn::utils::View<double const> values, ActivationFunctions const& functions)
{
    // There may be more functions than values; the extra ones are ignored.
    WN_CHECK_ARGUMENT(functions.size() >= values.size());
    std::vector<double> result(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        result[i] = functions[i]->calcFunction(values.data()[i]);
    }
    return result;
}

} // namespace detail
} // namespace mw::solver
