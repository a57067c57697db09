// Pose parameter vectors: rotation parametrisation choice and the matrix round trips.
#include <testsupport/MatrixDifference.h>

#include <gtest/gtest.h>

#include <vector>

#include "PnpScene.h"
#include "cn/pnp/PoseParameters.h"

namespace {

using cn::pnp::detail::matrixToRotationTranslationVec;
using cn::pnp::detail::rotationTranslationVecToMatrix;

TEST(ShouldUseRodrigues, EulerOnlyForMixedRotationFlags)
{
    // Flags are per pose parameter: three rotation entries, then three translation entries,
    // sometimes followed by a seventh.
    struct Case {
        std::vector<bool> flags;
        bool rodrigues;
    };
    // Rodrigues is expected unless the three rotation flags disagree; translation flags and a
    // seventh entry do not change the choice.
    const Case cases[] = {
        {{}, true},
        {{false, false, false, true, true, true}, true},
        {{true, true, true, false, false, false}, true},
        {{true, false, false, false, false, false}, false},
        {{false, false, true, false, false, false}, false},
        {{false, true, true, false, false, false, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cn::pnp::shouldUseRodrigues(c.flags), c.rodrigues);
}

TEST(PoseParameters, RigidMatricesSurviveTheRoundTripInBothParametrisations)
{
    // Includes an angle of 3.0 near a half turn, a negative angle and a translation of -100, which
    // stress the rotation recovery.
    const glm::mat4 matrices[] = {
        glm::mat4(1.0f),
        pnptest::rigid({1, 2, 3}, 0.7f, {0.5f, -1.0f, -4.0f}),
        pnptest::rigid({0, 1, 0}, 3.0f, {10.0f, 2.0f, 0.0f}),
        pnptest::rigid({1, 0, 1}, -2.2f, {0.0f, 0.0f, -100.0f}),
        pnptest::rigid({0.3f, -1, 0.2f}, 1.5f, {-3.0f, 4.0f, 5.0f}),
    };
    for (bool rodrigues : {true, false}) {
        for (const glm::mat4& m : matrices) {
            double params[6];
            matrixToRotationTranslationVec(m, rodrigues, params);
            // A tolerance of 2e-6 allows for float rounding in matrices with entries up to 100.
            EXPECT_LT(testsupport::maxAbsDifference(rotationTranslationVecToMatrix(params, rodrigues), m), 2e-6)
                << "rodrigues " << rodrigues;
        }
    }
}

TEST(PoseParameters, EulerAnglesRotateAboutXThenYThenZ)
{
    const double params[6] = {0.3, -0.5, 1.1, 1.0, 2.0, 3.0};
    // glm applies the rightmost factor first: rotate about X by 0.3, then Y by -0.5, then Z by
    // 1.1, then translate by (1, 2, 3).
    const glm::mat4 expected = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) *
        glm::rotate(glm::mat4(1.0f), 1.1f, glm::vec3(0, 0, 1)) *
        glm::rotate(glm::mat4(1.0f), -0.5f, glm::vec3(0, 1, 0)) *
        glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(1, 0, 0));
    EXPECT_LT(testsupport::maxAbsDifference(rotationTranslationVecToMatrix(params, false), expected), 1e-6);

    double back[6];
    // With the middle angle inside half a turn, the Euler inverse is unique, so all six values
    // come back.
    matrixToRotationTranslationVec(expected, false, back);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(back[k], params[k], 1e-5) << k;
}

TEST(PoseParameters, RodriguesVectorIsAxisTimesAngle)
{
    const glm::mat4 m = pnptest::rigid({0, 0, 1}, 0.4f, {1, 2, 3});
    double params[6];
    matrixToRotationTranslationVec(m, true, params);
    // The rotation axis z times the angle 0.4, followed by the translation unchanged.
    const double expected[6] = {0.0, 0.0, 0.4, 1.0, 2.0, 3.0};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(params[k], expected[k], 1e-6) << k;
}

TEST(PoseParameters, ScaleIsDropped)
{
    const glm::mat4 m = pnptest::rigid({1, 1, 0}, 0.9f, {1, -2, 3});
    // glm::scale right-multiplies, scaling only the rotation columns by 2.5; the round trip must
    // give back the unscaled m.
    const glm::mat4 scaled = glm::scale(m, glm::vec3(2.5f));
    double params[6];
    matrixToRotationTranslationVec(scaled, true, params);
    EXPECT_LT(testsupport::maxAbsDifference(rotationTranslationVecToMatrix(params, true), m), 2e-6);
}

} // namespace
