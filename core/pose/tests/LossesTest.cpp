// Robust scale, Huber and Tukey weights, and the helper-residual loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "lm/HelpersLoss.h"
#include "lm/RobustLosses.h"

namespace {

// With c = 2 the scale is expected to be (c * k * m)^2, where m is the magnitude at sorted
// position n / 2.
TEST(RobustScale, CorrectionFactorAndUpperMedian)
{
    struct Case {
        std::vector<double> residuals;
        double median;
        double factor;
    };
    // n = 3: magnitudes 1, 2, 3 give m = 2. n = 4: m is the third smallest, 3, and 2n - 6 = 2
    // gives k = 1.4826 * 3.5. n = 10: m = 6 and 2n - 6 = 14. n = 1: m = 7.
    const std::vector<Case> cases{
        {{1, -2, 3}, 2, 5.1891},
        {{1, -2, 3, -4}, 3, 1.4826 * 3.5}, // even count: the upper median
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, -10}, 6, 1.4826 * (1.0 + 5.0 / 14.0)},
        {{-7}, 7, 5.1891},
    };
    for (const Case& c : cases) {
        const double expected = (2.0 * c.factor * c.median) * (2.0 * c.factor * c.median);
        EXPECT_NEAR(lm::detail::computeSigmaSquared(c.residuals, 2.0), expected, 1e-12 * expected)
            << c.residuals.size();
    }
}

// The scale with the magnitude at position n / 2 taken from a full sort of the magnitudes.
double sigmaSquaredBySorting(std::vector<double> residuals, double c)
{
    // Indexes position n / 2, so the input must not be empty.
    for (double& r : residuals)
        r = std::abs(r);
    std::sort(residuals.begin(), residuals.end());
    const std::size_t n = residuals.size();
    // E.g. n = 4 gives 1 + 5 / 2 = 3.5; below 4 the constant is used instead.
    const double k = n < 4 ? 5.1891 : 1.4826 * (1.0 + 5.0 / (2.0 * static_cast<double>(n) - 6.0));
    const double sigma = c * k * residuals[n / 2];
    return sigma * sigma;
}

TEST(RobustScale, TheMagnitudeAtTheMiddleIsExactlyThatOfAFullSort)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::vector<std::vector<double>> tables{
        {0.0},
        {-0.0, 0.0},
        {3.0, -3.0, 3.0, -3.0, 1.0}, // ties of either sign
        {inf, -inf, 1.0, tiny, -tiny, 0.0, 2.0}, // infinities and denormals
        {1e308, -1e-308, 5e-324, 1.0, 1.0 + 1e-16, 1.0}, // far apart and one bit apart
        {2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.0}, // all equal
    };
    std::mt19937 random(5);
    std::normal_distribution<double> normal(0.0, 3.0);
    // The sizes include ones below and above 4 and ones around 1024; each size adds a normal table
    // and a transformed copy of it.
    for (const std::size_t n : {2u, 3u, 4u, 5u, 9u, 256u, 1023u, 1024u, 1027u, 4001u}) {
        std::vector<double> residuals(n);
        for (double& r : residuals)
            r = normal(random);
        tables.push_back(residuals);
        // Many magnitudes sharing their leading bytes, as the residuals of a converged solve do.
        for (double& r : residuals)
            r = 1.0 + std::ldexp(std::abs(r), -40);
        tables.push_back(residuals);
    }
    // Exact equality, not a tolerance: the selection must return the very element a full sort puts
    // at n / 2, with the same c * k * m product.
    for (const std::vector<double>& residuals : tables)
        EXPECT_EQ(lm::detail::computeSigmaSquared(residuals, 1.5), sigmaSquaredBySorting(residuals, 1.5))
            << residuals.size() << " residuals, first " << residuals[0];
}

TEST(RobustScale, ANaNResidualStillGivesTheMagnitudeThePartialSortPicks)
{
    std::vector<double> residuals(2001);
    for (std::size_t i = 0; i < residuals.size(); ++i)
        residuals[i] = std::cos(static_cast<double>(i)) * static_cast<double>(i % 17);
    residuals[7] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> partial = residuals;
    // The expected magnitude is whatever this std::nth_element call with the magnitude comparator
    // leaves at index 1000 = 2001 / 2.
    std::nth_element(partial.begin(), partial.begin() + 1000, partial.end(),
                     [](double a, double b) { return std::abs(a) < std::abs(b); });
    // 2n - 6 = 3996 for n = 2001.
    const double k = 1.4826 * (1.0 + 5.0 / 3996.0);
    const double sigma = 1.5 * k * std::abs(partial[1000]);
    const double result = lm::detail::computeSigmaSquared(residuals, 1.5);
    // Either the values are equal or both are NaN, since NaN never equals itself.
    EXPECT_TRUE(result == sigma * sigma || (std::isnan(result) && std::isnan(sigma))) << result;
}

TEST(HuberLoss, Weights)
{
    // n = 4: s = 1.4826 * 1.4826 * 3.5 * 1 (upper median 1).
    const double s2 = std::pow(1.4826 * 1.4826 * 3.5 * 1.0, 2);
    // Sorted magnitudes 0.5, 1, 1, 20 give m = 1, so s ≈ 7.69 and only 20 exceeds it.
    const std::vector<double> residuals{0.5, -1.0, 1.0, 20.0};
    const std::vector<double> weights = lm::HuberLoss().computeWeights(residuals);
    ASSERT_EQ(weights.size(), 4u);
    EXPECT_EQ(weights[0], 1.0);
    EXPECT_EQ(weights[1], 1.0);
    // Beyond the scale the weight is (s^2 / r^2)^(1/4) = sqrt(s / |r|), about 0.62 for r = 20.
    EXPECT_NEAR(weights[3], std::pow(s2 / 400.0, 0.25), 1e-12);

    // A zero scale keeps zero residuals and drops every other one.
    EXPECT_EQ(lm::HuberLoss().computeWeights(std::vector<double>{0, 0, 0, 3, -1}),
              (std::vector<double>{1, 1, 1, 0, 0}));
    EXPECT_TRUE(lm::HuberLoss().computeWeights({}).empty());
}

TEST(TukeyLoss, Weights)
{
    // The same median of 1 with c = 4.6851 gives s ≈ 24.3.
    const double s2 = std::pow(4.6851 * 1.4826 * 3.5 * 1.0, 2);
    const std::vector<double> residuals{0.5, -1.0, 1.0, 40.0};
    const std::vector<double> weights = lm::TukeyLoss().computeWeights(residuals);
    ASSERT_EQ(weights.size(), 4u);
    // Inside the scale the weight is 1 - r^2 / s^2; 40 lies beyond s and gets 0.
    EXPECT_NEAR(weights[0], 1.0 - 0.25 / s2, 1e-15);
    EXPECT_NEAR(weights[1], 1.0 - 1.0 / s2, 1e-15);
    EXPECT_EQ(weights[3], 0.0);

    // More than half the residuals 0: the scale is 0 and every weight is 0, zeros included.
    EXPECT_EQ(lm::TukeyLoss().computeWeights(std::vector<double>{0, 0, 0, 3, -1}), (std::vector<double>(5, 0.0)));
    EXPECT_TRUE(lm::TukeyLoss().computeWeights({}).empty());
}

TEST(WeightedLoss, ComputeMultipliesResidualsAndReportsTheWeights)
{
    const std::vector<double> raw{0.5, -1.0, 1.0, 40.0, 2.0};
    const lm::TukeyLoss loss;
    // Weights of the raw values, which is what compute is expected to apply.
    const std::vector<double> weights = loss.computeWeights(raw);

    std::vector<double> residuals = raw;
    std::vector<double> scales(raw.size(), 1.0);
    // The residuals are scaled in place and scales ends up equal to the weights; since scales
    // starts at 1, overwriting and multiplying look alike here.
    loss.compute(residuals, scales);
    std::vector<double> valuesOnly = raw;
    // The one-argument form must give the same residuals.
    loss.compute(valuesOnly);

    for (std::size_t i = 0; i < raw.size(); ++i) {
        EXPECT_EQ(residuals[i], raw[i] * weights[i]);
        EXPECT_EQ(valuesOnly[i], residuals[i]);
        EXPECT_EQ(scales[i], weights[i]);
    }
}

TEST(HuberAndTukeyBundle, HuberFirstThenTukeyNewEachCall)
{
    // Two entries, Huber then Tukey; a second call must produce a different first object.
    const auto bundle = lm::buildHuberAndTukeyBundle();
    ASSERT_EQ(bundle.size(), 2u);
    EXPECT_NE(dynamic_cast<const lm::HuberLoss*>(bundle[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<const lm::TukeyLoss*>(bundle[1].get()), nullptr);
    EXPECT_NE(lm::buildHuberAndTukeyBundle()[0], bundle[0]);
}

// Band function of one helper, straight from its definition.
double band(double x, double d, double s2)
{
    // f = d + 0.5 is the band margin; each exponential term reaches 1 where x meets d or -d.
    const double f = d + 0.5;
    return 1.0 + s2 * x * x / (2 * f * f) + std::exp(-8 * (d - x)) + std::exp(-8 * (d + x));
}

TEST(HelpersLoss, HelperResidualsInsideAndOutsideTheBand)
{
    // No main residuals: the main scale is 1.
    const lm::HelpersLoss loss({1.0, 2.0}, nullptr);
    EXPECT_EQ(loss.helperResidualCount(), 4u);
    std::vector<double> residuals{1.0, 0.0, 2.5, -1.5};
    std::vector<double> scales(4, 1.0);
    loss.compute(residuals, scales);

    EXPECT_NEAR(residuals[0], std::sqrt(band(1.0, 1.0, 1.0)), 1e-15); // e = d, inside the margin
    EXPECT_NEAR(residuals[1], std::sqrt(band(0.0, 1.0, 1.0)), 1e-15);
    // At e = d + 0.5 the residual is already on the straight continuation of g (no square root).
    EXPECT_NEAR(residuals[2], band(2.5, 2.0, 1.0), 1e-12);
    // The factors are derivatives of the new residuals: compare with differences of the values.
    for (std::size_t i = 0; i < 4; ++i) {
        // 2.49 rather than 2.5 keeps the third residual just inside the margin of d = 2, away from
        // the jump, so the difference quotient is meaningful.
        const double e0 = std::vector<double>{1.0, 0.0, 2.49, -1.5}[i];
        std::vector<double> plus{1.0, 0.0, 2.49, -1.5};
        std::vector<double> minus = plus;
        // Only component i moves by ±1e-6; the other components are computed but not compared.
        plus[i] = e0 + 1e-6;
        minus[i] = e0 - 1e-6;
        loss.compute(plus);
        loss.compute(minus);
        std::vector<double> at{1.0, 0.0, 2.49, -1.5};
        std::vector<double> factors(4, 1.0);
        // The two-argument compute writes each new residual's derivative into factors; this is
        // recomputed each pass with the same input.
        loss.compute(at, factors);
        EXPECT_NEAR(factors[i], (plus[i] - minus[i]) / 2e-6, 1e-6) << i;
    }
}

TEST(HelpersLoss, ValueJumpsAtTheBandMargin)
{
    const lm::HelpersLoss loss({1.0}, nullptr);
    // The margin is d + 0.5 = 1.5. At x = 1.5, s2 x^2 / (2 f^2) = 0.5 and band ≈ 1 + 0.5 + e^-4 ≈
    // 1.518, so the value jumps from about 1.232, its square root, to 1.518.
    std::vector<double> inside{1.5 - 1e-12, 0.0};
    std::vector<double> onMargin{1.5, 0.0};
    loss.compute(inside);
    loss.compute(onMargin);
    EXPECT_NEAR(inside[0], std::sqrt(band(1.5, 1.0, 1.0)), 1e-9);
    EXPECT_NEAR(onMargin[0], band(1.5, 1.0, 1.0), 1e-12);
}

TEST(HelpersLoss, MainResidualsScaleWithTheirCount)
{
    // 300 main residuals: s = sqrt(53.59815003314422 / 150) < 1.
    const double s = std::sqrt(53.59815003314422 / 150.0);
    // 300 main residuals from -1 to 1.99, followed by the two helper residuals of the single
    // helper distance 2.5.
    std::vector<double> raw(302);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = 0.01 * static_cast<double>(i) - 1.0;
    const auto huber = std::make_shared<lm::HuberLoss>();
    const std::vector<double> main(raw.begin(), raw.begin() + 300);
    const std::vector<double> huberWeights = huber->computeWeights(main);

    const lm::HelpersLoss withInner({2.5}, huber);
    std::vector<double> residuals = raw;
    std::vector<double> scales(raw.size(), 1.0);
    withInner.compute(residuals, scales);
    // Main residuals get the inner Huber weight and then the factor s, and scales reports the
    // product.
    for (std::size_t i = 0; i < 300; ++i) {
        EXPECT_NEAR(residuals[i], raw[i] * huberWeights[i] * s, 1e-15) << i;
        EXPECT_NEAR(scales[i], huberWeights[i] * s, 1e-15) << i;
    }
    // The helper band uses the squared main scale.
    EXPECT_NEAR(residuals[300], std::sqrt(band(raw[300], 2.5, s * s)), 1e-12);

    // Without an inner loss the same s still scales the main residuals, with unit weights.
    const lm::HelpersLoss plain({0.5}, nullptr);
    std::vector<double> unweighted = raw;
    std::vector<double> unitScales(raw.size(), 1.0);
    plain.compute(unweighted, unitScales);
    EXPECT_NEAR(unweighted[7], raw[7] * s, 1e-15);
    EXPECT_NEAR(unitScales[7], s, 1e-15);
}

TEST(HelpersLoss, WithoutHelpersComputeLeavesMainUnscaledButWeightsAreScaled)
{
    std::vector<double> raw(300);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = std::sin(static_cast<double>(i));
    const double s = std::sqrt(53.59815003314422 / 150.0);
    const auto huber = std::make_shared<lm::HuberLoss>();
    const lm::HelpersLoss loss({}, huber);

    std::vector<double> residuals = raw;
    // With no helpers, compute is expected to match the inner Huber loss exactly, without s.
    loss.compute(residuals);
    std::vector<double> expected = raw;
    huber->compute(expected);
    EXPECT_EQ(residuals, expected);

    // computeWeights, by contrast, multiplies the Huber weights by s.
    const std::vector<double> weights = loss.computeWeights(raw);
    const std::vector<double> huberWeights = huber->computeWeights(raw);
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_NEAR(weights[i], huberWeights[i] * s, 1e-15) << i;

    // Without an inner loss the main weights stay 1.
    EXPECT_EQ(lm::HelpersLoss({}, nullptr).computeWeights(raw), std::vector<double>(raw.size(), 1.0));
}

TEST(HelpersLoss, HelperWeightsAreRatiosOfTransformedToRawResiduals)
{
    // One helper distance, so the last two entries are helper residuals and 0.3 is the only main
    // residual.
    const lm::HelpersLoss loss({1.0}, nullptr);
    const std::vector<double> residuals{0.3, 0.4, -0.4};
    const std::vector<double> weights = loss.computeWeights(residuals);
    ASSERT_EQ(weights.size(), 3u);
    // With no inner loss the main residual keeps weight 1.
    EXPECT_EQ(weights[0], 1.0);
    // A helper's weight is its transformed value divided by the raw one, here sqrt(band(0.4, 1,
    // 1)) / 0.4.
    EXPECT_NEAR(weights[1], std::sqrt(band(0.4, 1.0, 1.0)) / 0.4, 1e-12);
    // A negative raw residual counts as the smallest ratio operand.
    EXPECT_NEAR(weights[2], std::sqrt(band(-0.4, 1.0, 1.0)) / std::numeric_limits<double>::epsilon(),
                1e-12 * weights[2]);
}

} // namespace
