// Global search around local NLopt runs: random displacement, local optimisation, Metropolis
// acceptance and an adaptive step size.
#pragma once

#include <cstdint>
#include <vector>

#include <nlopt.hpp>

#include "edges/detail/Bounds.h"
#include "edges/detail/TerminationCriterion.h"
#include "wn/utils/ProgressCallback.h"

namespace edges::detail {

// The random draws of a search. The default source is one process-wide 64-bit Mersenne twister
// (default seed, never reseeded), guarded by a lock so that searches on several threads are safe;
// its draws continue from one search to the next.
class HopRandomness {
public:
    virtual ~HopRandomness() = default;
    // Uniform on [-1, 1): one per displaced parameter.
    virtual double displacement() = 0;
    // Uniform on [0, 1): one per Metropolis test.
    virtual double acceptance() = 0;
};

HopRandomness& processRandomness();

// Applies the refinement's default configuration: bounds [-1, 1] on every parameter and every stop
// rule (evaluations, time, parameter and value tolerances) disabled. NLopt errors raise its exception.
void initOpt(nlopt::opt& optimiser);

// Runs `hops` hops of basin hopping from `x` (the start point in, the best point out) and returns
// the best objective value found, in the objective's own sign. `optimiser` is configured with its
// objective, bounds and tolerances; `minimise` says whether it minimises (else it maximises).
// Local runs that fail count as refused hops. A progress callback that answers abort ends the hops.
double runBasinHopping(nlopt::opt& optimiser, std::vector<double>& x, Bounds const& bounds, std::uint64_t hops,
                       double temperature, std::vector<double> const& steps, std::uint64_t adaptationInterval,
                       bool minimise, TerminationCriterion* criterion, wn::utils::ProgressCallback const* progress);

// The same with one step size for every parameter.
double runBasinHopping(nlopt::opt& optimiser, std::vector<double>& x, Bounds const& bounds, std::uint64_t hops,
                       double temperature, double step, std::uint64_t adaptationInterval, bool minimise,
                       TerminationCriterion* criterion, wn::utils::ProgressCallback const* progress);

// The vector form with an explicit source of random draws.
double runBasinHopping(nlopt::opt& optimiser, std::vector<double>& x, Bounds const& bounds, std::uint64_t hops,
                       double temperature, std::vector<double> const& steps, std::uint64_t adaptationInterval,
                       bool minimise, TerminationCriterion* criterion, wn::utils::ProgressCallback const* progress,
                       HopRandomness& randomness);

} // namespace edges::detail
