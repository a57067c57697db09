// Smoothing terms of the rigid pose: which terms are configured, and their penalties and derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "PnpScene.h"
#include "cn/pnp/PoseParameters.h"
#include "cn/pnp/SmoothingRegularization.h"
#include "lm/ParametersFixer.h"

namespace {

using cn::pnp::FocalLengthRegularization;
using cn::pnp::ModelViewTranslationRegularization;
using cn::pnp::Regularizations;
using cn::pnp::RotationRegularization;

// Six pose parameters: rotation at indices 0 to 2 and translation at 3 to 5, matching
// AFFECTED_ROT_IDS and the flags used below.
const std::vector<double> kStart{0.1, -0.2, 0.3, 0.5, -1.0, 2.0};

template <typename T>
bool is(const std::shared_ptr<lm::RegularizationI>& term)
{
    // Tests the term's dynamic type; a null term gives false.
    return dynamic_cast<const T*>(term.get()) != nullptr;
}

TEST(SmoothingConfiguration, AppendsTheTermsOfNonZeroWeightsInOrder)
{
    // Empty flags hold no parameter.
    const lm::ParametersFixer fixer(kStart, {});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Regularizations terms;
    // Weights 1, 2 and 3 for xy, depth and rotation give four terms: two for xy, one for depth,
    // then one for rotation.
    cn::pnp::configureGlobalTransformSmoothingRegularization(1.0f, 2.0f, 3.0f, kStart, pnptest::someView(), true, fixer,
                                                             terms);
    ASSERT_EQ(terms.size(), 4u);
    EXPECT_TRUE(is<ModelViewTranslationRegularization>(terms[0]));
    EXPECT_TRUE(is<ModelViewTranslationRegularization>(terms[1]));
    EXPECT_TRUE(is<ModelViewTranslationRegularization>(terms[2]));
    EXPECT_TRUE(is<RotationRegularization>(terms[3]));
    // The rotation term reads the three rotation parameters.
    EXPECT_EQ(terms[3]->affectedParamsIds(), (std::vector<std::uint64_t>{0, 1, 2}));

    struct Case {
        float xy, depth, rotation;
        std::vector<bool> flags;
        std::size_t expected;
    };
    // A zero weight adds no term, and NaN compares unequal to zero, so it counts as set. A term is
    // dropped only when all parameters it reads are held: holding translation leaves the rotation
    // term alone, and holding rotation leaves the three translation terms.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, {}, 0},
        {1.0f, 0.0f, 0.0f, {}, 2},
        {0.0f, 1.0f, 0.0f, {}, 1},
        {nan, 0.0f, 0.0f, {}, 2}, // NaN counts as set
        {1.0f, 1.0f, 1.0f, {false, false, false, true, true, true}, 1}, // translation held: rotation only
        {1.0f, 1.0f, 1.0f, {true, true, true, false, false, false}, 3}, // rotation held
        {1.0f, 1.0f, 1.0f, {true, false, true, true, true, false}, 4}, // one of each still free
    };
    for (const Case& c : cases) {
        const lm::ParametersFixer caseFixer(kStart, c.flags);
        Regularizations caseTerms;
        // Each case passes the reduced vector of free parameters, since indices follow the case's
        // own fixer.
        cn::pnp::configureGlobalTransformSmoothingRegularization(c.xy, c.depth, c.rotation,
                                                                 caseFixer.separateNotFixedParams(kStart),
                                                                 pnptest::someView(), true, caseFixer, caseTerms);
        EXPECT_EQ(caseTerms.size(), c.expected) << c.xy << " " << c.depth << " " << c.rotation;
    }
}

TEST(SmoothingConfiguration, FocalLengthTermNeedsAWeightAndAFreeFocalLength)
{
    Regularizations terms;
    cn::pnp::configureFocalLengthSmoothingRegularization(0.0f, 1000.0, 6, terms);
    cn::pnp::configureFocalLengthSmoothingRegularization(2.0f, 1000.0, lm::ParametersFixer::UNDEFINED_IDX, terms);
    // Neither a zero weight nor UNDEFINED_IDX (no free focal length) adds a term.
    EXPECT_TRUE(terms.empty());
    cn::pnp::configureFocalLengthSmoothingRegularization(2.0f, 1000.0, 4, terms);
    ASSERT_EQ(terms.size(), 1u);
    std::vector<double> x(5, 0.0);
    x[4] = 1010.0;
    // Penalty = weight × (x − reference) = 2 × (1010 − 1000) = 20.
    EXPECT_DOUBLE_EQ(terms[0]->computeRegularizationPenalty(x), 20.0);
    std::vector<double> derivative(1);
    terms[0]->fillDerivativesByAffectedParams(x, 20.0, derivative);
    // The derivative is the weight, 2, whatever penalty value is passed in.
    EXPECT_DOUBLE_EQ(derivative[0], 2.0);
}

TEST(TranslationSmoothing, PenaltyIsTheWeightedMoveAlongTheCameraAxis)
{
    // With a camera turned about y, moving the model along the camera's x axis changes only the
    // x term; the penalty is zero at the start and changes sign with the direction.
    const glm::mat4 view = glm::rotate(glm::mat4(1.0f), 0.6f, glm::vec3(0, 1, 0));
    // Holding translation y leaves five free entries, so full index 5 becomes free index 4.
    const std::vector<bool> flags{false, false, false, false, true, false}; // y held
    const lm::ParametersFixer fixer(kStart, flags);
    const std::vector<double> x0 = fixer.separateNotFixedParams(kStart);
    Regularizations terms;
    cn::pnp::configureGlobalTransformSmoothingRegularization(2.0f, 3.0f, 0.0f, x0, view, true, fixer, terms);
    ASSERT_EQ(terms.size(), 3u);
    // The first term reads only free translation x and z, since y is held.
    EXPECT_EQ(terms[0]->affectedParamsIds(), (std::vector<std::uint64_t>{3, 4}));

    // GLM is column-major, so view[i][0] walks row 0 of the rotation, which is the camera x axis
    // in world coordinates.
    const glm::vec3 cameraX(view[0][0], view[1][0], view[2][0]); // world direction of camera x
    for (double step : {0.25, -0.25}) {
        std::vector<double> x = x0;
        x[3] += step * cameraX.x;
        x[4] += step * cameraX.z; // free index 4 is full index 5
        // Moving ±0.25 along camera x gives 2 × step = ±0.5. The depth term stays zero because the
        // camera z axis is orthogonal to that move.
        EXPECT_NEAR(terms[0]->computeRegularizationPenalty(x), 2.0 * step, 1e-6);
        EXPECT_NEAR(terms[2]->computeRegularizationPenalty(x), 0.0, 1e-6);
    }
    for (const auto& term : terms)
        EXPECT_EQ(term->computeRegularizationPenalty(x0), 0.0);

    // Linear penalty: the stated derivatives are exact.
    std::vector<double> derivative(2);
    terms[2]->fillDerivativesByAffectedParams(x0, 0.0, derivative);
    // The depth term's gradient is its weight times the camera z row (view[0][2], view[2][2]) over
    // the free x and z.
    EXPECT_NEAR(derivative[0], 3.0 * view[0][2], 1e-7);
    EXPECT_NEAR(derivative[1], 3.0 * view[2][2], 1e-7);
}

TEST(RotationSmoothing, PenaltyIsTheWeightedRotationAngle)
{
    const double weight = 1.5;
    // The reference rotation is 0.8 rad about (1, 2, 3).
    const glm::mat4 reference = pnptest::rigid({1, 2, 3}, 0.8f, {0, 0, 0});
    const glm::vec3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -1, 2}, {-0.3f, 0.4f, 0.1f}};
    for (bool rodrigues : {true, false}) {
        std::vector<double> start(6, 0.0);
        cn::pnp::detail::matrixToRotationTranslationVec(reference, rodrigues, start.data());
        const lm::ParametersFixer fixer(start, {});
        const RotationRegularization term(start, cn::pnp::AFFECTED_ROT_IDS, fixer, weight, rodrigues);
        EXPECT_NEAR(term.computeRegularizationPenalty(start), 0.0, 1e-3);
        for (const glm::vec3& axis : axes) {
            std::vector<double> moved(6, 0.0);
            cn::pnp::detail::matrixToRotationTranslationVec(pnptest::rigid(axis, 0.1f, {0, 0, 0}) * reference,
                                                            rodrigues, moved.data());
            // An extra 0.1 rad about any axis gives 0.1 × 1.5 = 0.15, for Rodrigues and Euler
            // parameters alike.
            EXPECT_NEAR(term.computeRegularizationPenalty(moved), 0.1 * weight, 1e-4) << rodrigues;
        }
    }
}

TEST(RotationSmoothing, PenaltyAtTheReferenceIsNeverNaN)
{
    // Rounding can put the relative quaternion's cosine a hair above 1; the penalty must stay a number.
    // Single-precision starts make the reference exactly the start.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    for (int i = 0; i < 2000; ++i) {
        const bool rodrigues = i % 2 == 0;
        // Angles drawn as float and widened to double make the reference exactly equal to the
        // start.
        const std::vector<double> start{angle(rng), angle(rng), angle(rng), 0.0, 0.0, 0.0};
        const lm::ParametersFixer fixer(start, {});
        const RotationRegularization term(start, cn::pnp::AFFECTED_ROT_IDS, fixer, 1.0, rodrigues);
        const double penalty = term.computeRegularizationPenalty(start);
        ASSERT_FALSE(std::isnan(penalty)) << i;
        // Beyond not being NaN, the penalty at the reference must also be near zero.
        EXPECT_LT(penalty, 1e-7);
    }
}

TEST(RotationSmoothing, HeldAnglesCountAsZero)
{
    // Euler angles with x held: the term sees only y and z.
    const std::vector<bool> flags{true, false, false, false, false, false};
    const std::vector<double> start{0.7, 0.2, -0.1, 0.0, 0.0, 0.0};
    const lm::ParametersFixer fixer(start, flags);
    const std::vector<double> x0 = fixer.separateNotFixedParams(start);
    const RotationRegularization term(x0, cn::pnp::AFFECTED_ROT_IDS, fixer, 1.0, false);
    // With x held, free ids 0 and 1 are the y and z angles.
    EXPECT_EQ(term.affectedParamsIds(), (std::vector<std::uint64_t>{0, 1}));
    std::vector<double> x = x0;
    x[0] += 0.05; // y
    // Moving y by 0.05 rad with weight 1 gives a penalty of about 0.05.
    EXPECT_NEAR(term.computeRegularizationPenalty(x), 0.05, 1e-5);
}

} // namespace
