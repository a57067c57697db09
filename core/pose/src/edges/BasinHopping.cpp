// Basin hopping around local NLopt runs, and the default configuration of those runs.
#include "edges/detail/BasinHopping.h"

#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <random>

#include "wn/Exceptions.h"

namespace edges::detail {

namespace {

// One engine and two distributions sit behind a mutex, because processRandomness hands this same
// instance to every caller. The default-constructed engine starts from its fixed default seed, so
// each process draws the same sequence.
class ProcessRandomness final : public HopRandomness {
public:
    double displacement() override
    {
        std::lock_guard lock(mutex);
        return displacementDistribution(engine);
    }

    double acceptance() override
    {
        std::lock_guard lock(mutex);
        return acceptanceDistribution(engine);
    }

private:
    std::mutex mutex;
    std::mt19937_64 engine;
    std::uniform_real_distribution<double> displacementDistribution{-1.0, 1.0};
    std::uniform_real_distribution<double> acceptanceDistribution{0.0, 1.0};
};

// Turns every local run into a minimisation of sign times the optimiser's objective.
struct OptWrapper {
    nlopt::opt& optimiser;
    double sign;

    // Runs from x; on success x and value take the local optimum. A run that raises leaves both
    // unchanged and returns the optimiser's last (non-positive) result code.
    int minimise(std::vector<double>& x, double& value) const
    {
        // The run works on a copy, so a raised exception leaves x untouched.
        std::vector<double> candidate = x;
        try {
            double optimum = 0.0;
            const nlopt::result result = optimiser.optimize(candidate, optimum);
            x = std::move(candidate);
            // Multiplying by sign turns the optimiser's value into the quantity the hops minimise.
            value = sign * optimum;
            return int(result);
        } catch (std::exception const&) {
            return int(optimiser.last_optimize_result());
        }
    }
};

// Hands the criterion values in the objective's own sign; without a criterion it never stops.
class TerminationCriterionWrapper final : public TerminationCriterion {
public:
    // criterion may be null. In that case init does nothing and shouldStop always returns false.
    TerminationCriterionWrapper(TerminationCriterion* criterion, double sign) : criterion(criterion), sign(sign) {}

    void init(double value) override
    {
        if (criterion) {
            criterion->init(sign * value);
        }
    }

    bool shouldStop(std::uint64_t iteration, bool accepted, double candidateValue, double bestValue) override
    {
        // Values are multiplied by sign again, so the criterion sees them in the caller's own
        // sign.
        return criterion && criterion->shouldStop(iteration, accepted, sign * candidateValue, sign * bestValue);
    }

private:
    TerminationCriterion* criterion;
    double sign;
};

void makeRandomDisplacement(std::vector<double>& x, std::vector<double> const& steps, double stepScale,
                            HopRandomness& randomness)
{
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Each coordinate moves by a uniform draw in [-1, 1) times its own step and the shared
        // scale. For example, step 0.2 at scale 1 shifts it by up to 0.2 either way.
        x[i] += randomness.displacement() * steps[i] * stepScale;
    }
}

// Values are minimised: a lower candidate always passes, a higher one with probability exp(-delta / T).
bool runMetropolis(double candidateValue, double currentValue, double temperature, HopRandomness& randomness)
{
    const double r = randomness.acceptance();
    // For example, delta 0.1 at temperature 0.5 gives exp(-0.2) ≈ 0.82, so about 82% of such hops
    // pass. A negative delta puts the left side above 1, which always passes.
    return std::exp(-(candidateValue - currentValue) / temperature) >= r;
}

} // namespace

HopRandomness& processRandomness()
{
    // A function-local static: one instance for the whole process, constructed on the first call.
    static ProcessRandomness randomness;
    return randomness;
}

void initOpt(nlopt::opt& optimiser)
{
    // Every coordinate is boxed to [-1, 1]. NLopt treats non-positive limits and tolerances as
    // disabled, so none of the evaluation, time or tolerance tests stops a run.
    optimiser.set_lower_bounds(-1.0);
    optimiser.set_upper_bounds(1.0);
    optimiser.set_maxeval(-1);
    optimiser.set_maxtime(-1.0);
    optimiser.set_xtol_abs(-1.0);
    optimiser.set_xtol_rel(-1.0);
    optimiser.set_ftol_abs(-1.0);
    optimiser.set_ftol_rel(-1.0);
}

double runBasinHopping(nlopt::opt& optimiser, std::vector<double>& x, Bounds const& bounds, std::uint64_t hops,
                       double temperature, std::vector<double> const& steps, std::uint64_t adaptationInterval,
                       bool minimise, TerminationCriterion* criterion, wn::utils::ProgressCallback const* progress,
                       HopRandomness& randomness)
{
    WN_CHECK_ARGUMENT(steps.size() >= x.size());
    const double sign = minimise ? 1.0 : -1.0;
    const OptWrapper local{optimiser, sign};
    TerminationCriterionWrapper stopRule(criterion, sign);

    // If this first run raises, best stays infinite. The first later hop that succeeds and passes
    // the bounds is then accepted, since exp of plus infinity beats any draw.
    double best = std::numeric_limits<double>::infinity();
    local.minimise(x, best);

    std::vector<double> current = x;
    double currentValue = best;
    std::uint64_t accepted = 0;
    double stepScale = 1.0;
    stopRule.init(best);

    std::vector<double> candidate;
    for (std::uint64_t hop = 0; hop < hops; ++hop) {
        if (progress && progress->setProgressAndCheckAbort(double(hop) / double(hops))) {
            break;
        }
        // Hops start from the last accepted point, not from the best one.
        candidate = current;
        makeRandomDisplacement(candidate, steps, stepScale, randomness);
        // Preset to the current value, so a failed run still hands the stop rule a defined value.
        double candidateValue = currentValue;
        const int result = local.minimise(candidate, candidateValue);

        // Positive NLopt results mean success. The acceptance draw is taken only when both the
        // result and the bounds test pass.
        const bool acceptedThisHop = result > 0 && bounds.shouldAccept(candidate) &&
            runMetropolis(candidateValue, currentValue, temperature, randomness);
        if (acceptedThisHop) {
            current = candidate;
            currentValue = candidateValue;
            ++accepted;
            // x and best change only on a new lowest accepted value, so x ends holding the best
            // point found.
            if (candidateValue < best) {
                x = candidate;
                best = candidateValue;
            }
        }

        const std::uint64_t n = hop + 1;
        // Every adaptationInterval hops, the acceptance rate since the start steers the step scale
        // toward one half. For example, 7 of 10 accepted gives 0.7 and grows the scale by 1/0.9 ≈
        // 1.11; exactly 0.5 leaves it alone, and zero turns adaptation off.
        if (adaptationInterval != 0 && n % adaptationInterval == 0) {
            const double rate = double(accepted) / double(n);
            if (rate > 0.5) {
                stepScale /= 0.9;
            } else if (rate < 0.5) {
                stepScale *= 0.9;
            }
        }
        // The stop rule sees the candidate's value even when the hop was rejected.
        if (stopRule.shouldStop(hop, acceptedThisHop, candidateValue, best)) {
            break;
        }
    }
    // Converted back to the caller's sign.
    return sign * best;
}

double runBasinHopping(nlopt::opt& optimiser, std::vector<double>& x, Bounds const& bounds, std::uint64_t hops,
                       double temperature, std::vector<double> const& steps, std::uint64_t adaptationInterval,
                       bool minimise, TerminationCriterion* criterion, wn::utils::ProgressCallback const* progress)
{
    return runBasinHopping(optimiser, x, bounds, hops, temperature, steps, adaptationInterval, minimise, criterion,
                           progress, processRandomness());
}

double runBasinHopping(nlopt::opt& optimiser, std::vector<double>& x, Bounds const& bounds, std::uint64_t hops,
                       double temperature, double step, std::uint64_t adaptationInterval, bool minimise,
                       TerminationCriterion* criterion, wn::utils::ProgressCallback const* progress)
{
    // The same step for every coordinate.
    const std::vector<double> steps(x.size(), step);
    return runBasinHopping(optimiser, x, bounds, hops, temperature, steps, adaptationInterval, minimise, criterion,
                           progress, processRandomness());
}

} // namespace edges::detail
