// Basin hopping, its acceptance tests and stop criteria, and the default optimiser configuration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "edges/detail/BasinHopping.h"
#include "edges/detail/Bounds.h"
#include "edges/detail/TerminationCriterion.h"

namespace edges::detail {
namespace {

// Used to check how bounds and criteria treat values that are not numbers.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Draws from fixed lists, repeating the last value; counts what was drawn.
class ScriptedRandomness final : public HopRandomness {
public:
    ScriptedRandomness(std::vector<double> displacements, std::vector<double> acceptances)
        : displacements(std::move(displacements)), acceptances(std::move(acceptances))
    {}
    double displacement() override { return next(displacements, displacementDraws++); }
    double acceptance() override { return next(acceptances, acceptanceDraws++); }

    std::size_t displacementDraws = 0;
    std::size_t acceptanceDraws = 0;

private:
    static double next(std::vector<double> const& values, std::size_t i)
    {
        return values[std::min(i, values.size() - 1)];
    }
    std::vector<double> displacements;
    std::vector<double> acceptances;
};

// Records what a search tells its criterion; never stops unless told to at a given hop.
class RecordingCriterion final : public TerminationCriterion {
public:
    void init(double value) override { initValues.push_back(value); }
    // Returns true when iteration + 1 equals stopAfter, so stopAfter 5 stops on iteration 4, after
    // five calls; the default 0 is never reached in these tests.
    bool shouldStop(std::uint64_t iteration, bool accepted, double candidateValue, double bestValue) override
    {
        calls.push_back({iteration, accepted, candidateValue, bestValue});
        return iteration + 1 == stopAfter;
    }

    struct Call {
        std::uint64_t iteration;
        bool accepted;
        double candidateValue;
        double bestValue;
    };
    std::vector<double> initValues;
    std::vector<Call> calls;
    std::uint64_t stopAfter = 0;
};

// A one-parameter objective that records where each local run starts.
struct Objective {
    enum class Shape { PARABOLA, LINEAR } shape = Shape::PARABOLA;
    double centre = 0.0;
    int throwOnCall = -1; // the call (counted from 0) that fails
    int calls = 0;
    std::vector<double> evaluated;

    // calls is counted before the check, so throwOnCall 0 makes the first evaluation throw, and a
    // throwing call records no position.
    static double evaluate(unsigned, double const* x, double* gradient, void* data)
    {
        auto& self = *static_cast<Objective*>(data);
        if (self.calls++ == self.throwOnCall) {
            throw nlopt::forced_stop();
        }
        self.evaluated.push_back(x[0]);
        if (self.shape == Shape::LINEAR) {
            // The gradient pointer is null when the algorithm asks for the value alone, so it is
            // written only when present.
            if (gradient) {
                gradient[0] = 1.0;
            }
            return x[0];
        }
        if (gradient) {
            gradient[0] = -2.0 * (x[0] - self.centre);
        }
        return 5.0 - (x[0] - self.centre) * (x[0] - self.centre);
    }
};

// An optimiser that maximises the objective; with `oneEvaluation` a local run stays where it starts.
nlopt::opt makeOptimiser(Objective& objective, bool oneEvaluation)
{
    nlopt::opt optimiser(nlopt::LD_SLSQP, 1);
    // initOpt runs first because it resets the bounds to the unit box and disables every stop
    // rule, as its own test shows; called later it would undo the ±100 bounds and the limits
    // below.
    initOpt(optimiser);
    optimiser.set_lower_bounds(-100.0);
    optimiser.set_upper_bounds(100.0);
    optimiser.set_max_objective(Objective::evaluate, &objective);
    if (oneEvaluation) {
        // With one evaluation each local run returns where it started, so evaluated[k] is exactly
        // the start of run k.
        optimiser.set_maxeval(1);
    } else {
        // Otherwise SLSQP runs until its steps fall below 1e-9 or 200 evaluations, which reaches
        // the parabola's peak.
        optimiser.set_xtol_abs(1e-9);
        optimiser.set_maxeval(200);
    }
    return optimiser;
}

// Accepts the first call, refuses the second and so on; mutable lets the const shouldAccept count
// its calls.
class AlternatingBounds final : public Bounds {
public:
    bool shouldAccept(std::vector<double> const&) const override { return (calls++ % 2) == 0; }
    mutable int calls = 0;
};

// Records every progress value and asks to abort once it reaches at.
class AbortAt final : public wn::utils::ProgressCallback {
public:
    explicit AbortAt(double at) : at(at) {}
    bool setProgressAndCheckAbort(double progress) const override
    {
        reported.push_back(progress);
        return progress >= at;
    }
    double at;
    mutable std::vector<double> reported;
};

TEST(BasinHopping, WithoutHopsOnlyTheFirstLocalRunHappens)
{
    Objective objective;
    objective.centre = 0.3;
    nlopt::opt optimiser = makeOptimiser(objective, false);
    std::vector<double> x{0.0};
    RecordingCriterion criterion;
    ScriptedRandomness randomness({0.5}, {0.5});
    const LowerAndUpperBounds bounds(-1.0, 1.0);

    // Zero hops: only the first local run, from 0 to the peak at 0.3 with value 5; the criterion
    // is initialised with that value but never asked, and no displacement is drawn.
    const double best = runBasinHopping(optimiser, x, bounds, 0, 1.0, {0.2}, 8, false, &criterion, nullptr, randomness);

    EXPECT_NEAR(best, 5.0, 1e-9); // in the objective's own sign
    EXPECT_NEAR(x[0], 0.3, 1e-6);
    ASSERT_EQ(criterion.initValues.size(), 1u);
    EXPECT_NEAR(criterion.initValues[0], 5.0, 1e-9);
    EXPECT_TRUE(criterion.calls.empty());
    EXPECT_EQ(randomness.displacementDraws, 0u);
}

TEST(BasinHopping, FindsTheBestOfSeveralLocalOptimaAndReportsInTheObjectiveSign)
{
    Objective objective;
    objective.centre = 0.3;
    nlopt::opt optimiser = makeOptimiser(objective, false);
    std::vector<double> x{0.0};
    RecordingCriterion criterion;
    const LowerAndUpperBounds bounds(-1.0, 1.0);

    // Four hops give four criterion calls numbered 0 to 3; the first run already found the peak,
    // so the best stays 5 throughout.
    const double best = runBasinHopping(optimiser, x, bounds, 4, 1.0, 0.2, 8, false, &criterion, nullptr);

    EXPECT_NEAR(best, 5.0, 1e-9);
    ASSERT_EQ(criterion.calls.size(), 4u);
    for (std::size_t i = 0; i < criterion.calls.size(); ++i) {
        EXPECT_EQ(criterion.calls[i].iteration, i);
        EXPECT_NEAR(criterion.calls[i].bestValue, 5.0, 1e-9);
    }
}

TEST(BasinHopping, StepScaleShrinksAfterEveryIntervalWithFewAcceptances)
{
    Objective objective;
    nlopt::opt optimiser = makeOptimiser(objective, true);
    std::vector<double> x{1.0};
    ScriptedRandomness randomness({1.0}, {0.0});
    // A lower bound of 2 above an upper bound of −2 makes every candidate fail the box test.
    const LowerAndUpperBounds refuseAll(2.0, -2.0);

    // With adaptive steps every 8 hops and no acceptance, the scale drops to 0.9 after hop 7 and
    // 0.81 after hop 15, so hops start at 1 + 0.5 = 1.5, then 1.45, then 1.405.
    runBasinHopping(optimiser, x, refuseAll, 20, 1.0, {0.5}, 8, true, nullptr, nullptr, randomness);

    // Every hop starts from the unchanged current point, displaced by one step times the scale.
    ASSERT_EQ(objective.evaluated.size(), 21u);
    for (std::size_t hop = 0; hop < 20; ++hop) {
        const double scale = hop < 8 ? 1.0 : (hop < 16 ? 0.9 : 0.81);
        EXPECT_DOUBLE_EQ(objective.evaluated[hop + 1], 1.0 + 0.5 * scale) << "hop " << hop;
    }
    EXPECT_EQ(randomness.acceptanceDraws, 0u); // no Metropolis draw for refused candidates
    // Refused hops leave x at its start, 1.0.
    EXPECT_EQ(x[0], 1.0);
}

TEST(BasinHopping, StepScaleGrowsWithManyAcceptancesAndStaysAtExactlyHalf)
{
    {
        Objective objective;
        nlopt::opt optimiser = makeOptimiser(objective, true);
        std::vector<double> x{0.0};
        ScriptedRandomness randomness({1.0}, {0.0});
        const LowerAndUpperBounds acceptAll(-100.0, 100.0);
        // Eight acceptances out of eight raise the scale by 1/0.9, so from hop 8 the step is
        // 0.5/0.9 ≈ 0.556.
        runBasinHopping(optimiser, x, acceptAll, 10, 1.0, {0.5}, 8, true, nullptr, nullptr, randomness);
        // Accepted hops move the current point by one step each; from the ninth hop on the step is
        // 0.5 / 0.9. (evaluated[0] is the first run, evaluated[k + 1] the start of hop k.)
        ASSERT_EQ(objective.evaluated.size(), 11u);
        EXPECT_NEAR(objective.evaluated[8] - objective.evaluated[7], 0.5, 1e-12);
        EXPECT_NEAR(objective.evaluated[9] - objective.evaluated[8], 0.5 / 0.9, 1e-12);
        EXPECT_NEAR(objective.evaluated[10] - objective.evaluated[9], 0.5 / 0.9, 1e-12);
    }
    {
        Objective objective;
        nlopt::opt optimiser = makeOptimiser(objective, true);
        std::vector<double> x{0.0};
        ScriptedRandomness randomness({1.0}, {0.0});
        const AlternatingBounds everyOther;
        // Four acceptances out of eight is exactly half, which leaves the scale at 1: the ninth
        // hop starts at 2.0 + 0.5 = 2.5, where a raised scale would give about 2.556 and a lowered
        // one 2.45.
        runBasinHopping(optimiser, x, everyOther, 9, 1.0, {0.5}, 8, true, nullptr, nullptr, randomness);
        // Hops 0, 2, 4 and 6 are accepted: the current point is at 2.0 and the scale is unchanged.
        ASSERT_EQ(objective.evaluated.size(), 10u);
        EXPECT_DOUBLE_EQ(objective.evaluated[9], 2.5);
    }
}

TEST(BasinHopping, MetropolisAcceptsBetterCandidatesAlwaysAndWorseOnesByProbability)
{
    // The objective x is maximised; hops move by -0.5 (worse by 0.5) or +0.5 (better).
    struct Case {
        double displacement;
        double draw;
        bool accepted;
    };
    // exp(−0.5) ≈ 0.607 separates accepting from refusing a candidate 0.5 worse, so draws 1e-3
    // either side of it decide the worse cases.
    const double worse = std::exp(-0.5);
    const Case cases[] = {
        {1.0, 0.999, true},
        {-1.0, worse - 1e-3, true},
        {-1.0, worse + 1e-3, false},
    };
    for (Case const& c : cases) {
        Objective objective;
        objective.shape = Objective::Shape::LINEAR;
        nlopt::opt optimiser = makeOptimiser(objective, true);
        std::vector<double> x{0.0};
        ScriptedRandomness randomness({c.displacement}, {c.draw});
        RecordingCriterion criterion;
        const LowerAndUpperBounds acceptAll(-100.0, 100.0);
        const double best =
            runBasinHopping(optimiser, x, acceptAll, 1, 1.0, {0.5}, 8, false, &criterion, nullptr, randomness);
        ASSERT_EQ(criterion.calls.size(), 1u);
        EXPECT_EQ(criterion.calls[0].accepted, c.accepted) << c.displacement << " " << c.draw;
        EXPECT_DOUBLE_EQ(criterion.calls[0].candidateValue, 0.5 * c.displacement);
        // The best is the larger of the start value 0 and an accepted candidate, and x returns
        // that best point: after accepting −0.5 it stays at 0, not at the current point.
        EXPECT_DOUBLE_EQ(best, std::max(0.0, c.accepted ? 0.5 * c.displacement : 0.0));
        EXPECT_DOUBLE_EQ(x[0], best);
    }
}

TEST(BasinHopping, FailedLocalRunsAreRefusedHops)
{
    Objective objective;
    objective.shape = Objective::Shape::LINEAR;
    objective.throwOnCall = 0; // the first local run fails
    nlopt::opt optimiser = makeOptimiser(objective, true);
    std::vector<double> x{0.0};
    // Draw 0.999 would refuse a 0.5-worse candidate if there were an earlier value to compare
    // with.
    ScriptedRandomness randomness({-1.0}, {0.999});
    RecordingCriterion criterion;
    const LowerAndUpperBounds acceptAll(-100.0, 100.0);

    const double best =
        runBasinHopping(optimiser, x, acceptAll, 2, 1.0, {0.5}, 8, false, &criterion, nullptr, randomness);

    // With no first optimum, the first successful hop is accepted even though it is worse.
    ASSERT_EQ(criterion.calls.size(), 2u);
    // The first hop reaches −0.5 and becomes both current and best, since nothing earlier had a
    // value.
    EXPECT_TRUE(criterion.calls[0].accepted);
    EXPECT_DOUBLE_EQ(best, -0.5);
    EXPECT_DOUBLE_EQ(x[0], -0.5);

    // A run that raises in a hop leaves the candidate refused.
    Objective failing;
    failing.shape = Objective::Shape::LINEAR;
    // The first run succeeds at 0 and the hop's run throws.
    failing.throwOnCall = 1;
    nlopt::opt second = makeOptimiser(failing, true);
    std::vector<double> y{0.0};
    RecordingCriterion secondCriterion;
    ScriptedRandomness up({1.0}, {0.0});
    EXPECT_DOUBLE_EQ(runBasinHopping(second, y, acceptAll, 1, 1.0, {0.5}, 8, false, &secondCriterion, nullptr, up),
                     0.0);
    ASSERT_EQ(secondCriterion.calls.size(), 1u);
    EXPECT_FALSE(secondCriterion.calls[0].accepted);
    // y keeps the first run's point 0, and the best keeps its value 0.
    EXPECT_EQ(y[0], 0.0);
}

TEST(BasinHopping, ProgressAbortAndCriterionEndTheHops)
{
    Objective objective;
    nlopt::opt optimiser = makeOptimiser(objective, true);
    std::vector<double> x{0.0};
    const LowerAndUpperBounds acceptAll(-100.0, 100.0);
    const AbortAt abort(0.3);
    runBasinHopping(optimiser, x, acceptAll, 10, 1.0, 0.1, 8, false, nullptr, &abort);
    // Progress k/10 is reported before hop k; at 0.3 the abort ends the search before hop 3 runs,
    // leaving the first run plus hops 0 to 2.
    EXPECT_EQ(abort.reported, (std::vector<double>{0.0, 0.1, 0.2, 0.3}));
    EXPECT_EQ(objective.evaluated.size(), 4u); // the first run and three hops

    Objective second;
    nlopt::opt other = makeOptimiser(second, true);
    RecordingCriterion criterion;
    criterion.stopAfter = 5;
    // x carries on from the first search; the criterion stops on iteration 4, after five calls.
    runBasinHopping(other, x, acceptAll, 10, 1.0, 0.1, 8, false, &criterion, nullptr);
    EXPECT_EQ(criterion.calls.size(), 5u);
}

TEST(BasinHopping, StepsMustCoverEveryParameter)
{
    Objective objective;
    nlopt::opt optimiser = makeOptimiser(objective, true);
    std::vector<double> x{0.0};
    const LowerAndUpperBounds acceptAll(-1.0, 1.0);
    // An empty step list for a one-parameter optimiser throws invalid_argument instead of hopping.
    EXPECT_THROW(runBasinHopping(optimiser, x, acceptAll, 1, 1.0, std::vector<double>{}, 8, false, nullptr, nullptr),
                 std::invalid_argument);
}

TEST(BasinHopping, ProcessRandomnessDrawsFromItsRanges)
{
    // Displacements must lie in [−1, 1) and acceptance draws in [0, 1).
    HopRandomness& randomness = processRandomness();
    for (int i = 0; i < 1000; ++i) {
        const double d = randomness.displacement();
        EXPECT_GE(d, -1.0);
        EXPECT_LT(d, 1.0);
        const double a = randomness.acceptance();
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 1.0);
    }
}

TEST(InitOpt, SetsUnitBoundsAndDisablesEveryStopRule)
{
    nlopt::opt optimiser(nlopt::LD_SLSQP, 3);
    // Settings made before initOpt are overwritten: maxeval 10 and xtol_rel 1e-3 are gone
    // afterwards.
    optimiser.set_maxeval(10);
    optimiser.set_xtol_rel(1e-3);
    initOpt(optimiser);
    EXPECT_EQ(optimiser.get_lower_bounds(), std::vector<double>(3, -1.0));
    EXPECT_EQ(optimiser.get_upper_bounds(), std::vector<double>(3, 1.0));
    // NLopt treats a non-positive maxeval or maxtime and negative tolerances as disabled, so no
    // rule is left to end a run.
    EXPECT_LE(optimiser.get_maxeval(), 0);
    EXPECT_LE(optimiser.get_maxtime(), 0.0);
    EXPECT_EQ(optimiser.get_xtol_abs(), std::vector<double>(3, -1.0));
    EXPECT_LT(optimiser.get_xtol_rel(), 0.0);
    EXPECT_LT(optimiser.get_ftol_abs(), 0.0);
    EXPECT_LT(optimiser.get_ftol_rel(), 0.0);
}

TEST(LowerAndUpperBounds, RefusesAnyElementOutsideTheBox)
{
    const LowerAndUpperBounds bounds(-1.0, 1.0);
    struct Case {
        std::vector<double> x;
        bool accepted;
    };
    const Case cases[] = {
        {{}, true}, {{-1.0, 0.0, 1.0}, true}, {{NaN, 0.5}, true}, {{0.0, 1.0000001}, false}, {{-1.5, NaN}, false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(bounds.shouldAccept(c.x), c.accepted) << c.x.size();
    }
}

TEST(IterBasedCriterion, NeverStopsBeforeTheMinimumIterationAndThenOnStall)
{
    // At least 40 iterations, then a stall limit of 3.
    IterBasedCriterion criterion(40, 3);
    criterion.init(1.0);
    for (std::uint64_t hop = 0; hop < 40; ++hop) {
        EXPECT_FALSE(criterion.shouldStop(hop, false, 0.0, 1.0)) << hop;
    }
    // Each hop without a new best adds 1 to stall, which reaches 40 with no stop before iteration
    // 40; at 40 the stall of 41 is over the limit.
    EXPECT_EQ(criterion.stall, 40u);
    EXPECT_TRUE(criterion.shouldStop(40, false, 0.0, 1.0));

    // An accepted hop with a new best resets the stall count; one with the same best does not.
    EXPECT_FALSE(criterion.shouldStop(41, true, 2.0, 2.0));
    EXPECT_EQ(criterion.stall, 0u);
    EXPECT_FALSE(criterion.shouldStop(42, true, 2.0, 2.0));
    EXPECT_FALSE(criterion.shouldStop(43, false, 1.0, 2.0));
    EXPECT_TRUE(criterion.shouldStop(44, false, 1.0, 2.0));
    // A best that is not a number counts as new.
    EXPECT_FALSE(criterion.shouldStop(45, true, NaN, NaN));
    EXPECT_EQ(criterion.stall, 0u);
    EXPECT_FALSE(criterion.shouldStop(46, true, NaN, NaN));
    EXPECT_EQ(criterion.stall, 0u);
}

TEST(KfBasedCriterion, StopsSoonerTheBetterTheBestComparesWithKeyFrames)
{
    struct Case {
        double best;
        std::uint64_t stopsAtStall; // 0: never within 20 hops
    };
    // medianValue 100, maxValue 150.
    const Case cases[] = {
        {160.0, 2}, {150.0, 5}, // not above the maximum
        {86.0, 5},  {85.0, 10}, // not above 0.85 of the median
        {51.0, 10}, {50.0, 0},
    };
    // stoppedAt is the stall at the stop, i.e. the limit chosen from the best, with 0 meaning no
    // stop: 160 is above maxValue 150, limit 2; 150 and 86 are above 0.85 × 100 = 85, limit 5; 85
    // and 51 get 10; at 50 there is no stop within 20 hops.
    for (Case const& c : cases) {
        KfBasedCriterion criterion(100.0, 150.0);
        criterion.init(c.best);
        std::uint64_t stoppedAt = 0;
        for (std::uint64_t hop = 0; hop < 20 && stoppedAt == 0; ++hop) {
            if (criterion.shouldStop(hop, false, 0.0, c.best)) {
                stoppedAt = criterion.stall;
            }
        }
        EXPECT_EQ(stoppedAt, c.stopsAtStall) << c.best;
    }
}

TEST(LogicalCriteria, AskBothMembersAndCombineTheirAnswers)
{
    // stopsAtOnce stops when its stall reaches 1 and slow when its stall reaches 3; the
    // conjunction stops only when both agree, at hop 2.
    IterBasedCriterion stopsAtOnce(0, 1);
    IterBasedCriterion slow(0, 3);
    ConjunctionOfCriteria both(&stopsAtOnce, &slow);
    both.init(1.0);
    // init passes the start value to both members.
    EXPECT_EQ(stopsAtOnce.lastBest, 1.0);
    EXPECT_EQ(slow.lastBest, 1.0);
    EXPECT_FALSE(both.shouldStop(0, false, 0.0, 1.0));
    EXPECT_EQ(slow.stall, 1u); // asked although the first member already said stop
    EXPECT_FALSE(both.shouldStop(1, false, 0.0, 1.0));
    EXPECT_TRUE(both.shouldStop(2, false, 0.0, 1.0));

    IterBasedCriterion first(0, 1);
    IterBasedCriterion second(0, 3);
    DisjunctionOfCriteria either(&first, &second);
    either.init(1.0);
    // The disjunction stops at hop 0 on the first member's answer yet still asks the second, whose
    // stall becomes 1.
    EXPECT_TRUE(either.shouldStop(0, false, 0.0, 1.0));
    EXPECT_EQ(second.stall, 1u);
}

TEST(TimeBasedCriterion, CountsFromInit)
{
    // A negative limit has passed as soon as init records the start ticks; 3600 s does not pass
    // during the test.
    TimeBasedCriterion expired(-1.0);
    expired.init(0.0);
    EXPECT_NE(expired.startTicks, 0);
    EXPECT_TRUE(expired.shouldStop(0, false, 0.0, 0.0));

    TimeBasedCriterion distant(3600.0);
    distant.init(0.0);
    EXPECT_FALSE(distant.shouldStop(0, false, 0.0, 0.0));
}

} // namespace
} // namespace edges::detail
