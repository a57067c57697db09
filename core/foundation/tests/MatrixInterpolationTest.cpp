// Axis-angle and rigid interpolation against rotations built independently (glm::rotate).
#include "wn/math/MatrixInterpolation.h"

#include <testsupport/MatrixDifference.h>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace wn::math {
namespace {

// Unit axes, so the axes that axisAngle returns can be compared by vector difference.
const glm::vec3 AXIS = glm::normalize(glm::vec3(0.3f, -0.8f, 0.5f));
const glm::vec3 OTHER_AXIS = glm::normalize(glm::vec3(-0.6f, 0.2f, 0.7f));

// Rotation by degrees about axis via glm::rotate, the independent reference.
glm::mat4 turn(float degrees, glm::vec3 const& axis = AXIS)
{
    return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), axis);
}

// Angle in degrees of the rotation from a to b: the mat3 cast drops a's translation and the
// transpose inverts its rotation; b's translation is ignored, as the first test shows.
float angleBetween(glm::mat4 const& a, glm::mat4 const& b)
{
    glm::vec3 axis;
    float angle = 0.0f;
    axisAngle(b * glm::transpose(glm::mat4(glm::mat3(a))), axis, angle);
    return glm::degrees(angle);
}

TEST(AxisAngle, GivesTheExactAngleAndAxisFromTinyTurnsToNearlyHalfATurn)
{
    for (const float degrees : {0.01f, 0.1f, 0.3f, 1.0f, 10.0f, 45.0f, 90.0f, 135.0f, 179.5f}) {
        SCOPED_TRACE(degrees);
        glm::vec3 axis;
        float angle = -1.0f;
        // A translation is put in front to show that axisAngle ignores it.
        axisAngle(glm::translate(glm::mat4(1.0f), glm::vec3(4.0f, 5.0f, 6.0f)) * turn(degrees), axis, angle);
        EXPECT_NEAR(glm::degrees(angle), degrees, 1e-4f * degrees + 1e-5f);
        // The axis tolerance is looser below 0.1°.
        EXPECT_NEAR(glm::length(axis - AXIS), 0.0f, degrees < 0.1f ? 1e-2f : 1e-4f);
    }
    glm::vec3 axis;
    float angle = -1.0f;
    axisAngle(glm::mat4(1.0f), axis, angle);
    // Identity: angle 0 with the x axis.
    EXPECT_EQ(axis, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(angle, 0.0f);
    // A negative turn about the axis is a positive one about the opposite axis.
    axisAngle(turn(-30.0f), axis, angle);
    EXPECT_NEAR(glm::degrees(angle), 30.0f, 1e-4f);
    EXPECT_NEAR(glm::length(axis + AXIS), 0.0f, 1e-5f);
}

TEST(Interpolate, TurnsByTheShareOfTheRelativeRotationAndMovesLinearly)
{
    const glm::mat4 base = turn(25.0f, OTHER_AXIS);
    const glm::vec3 t1(1.0f, -2.0f, -30.0f);
    const glm::vec3 t2(3.0f, 0.5f, -28.0f);
    for (const float degrees : {0.1f, 10.0f, 60.0f, 170.0f}) {
        const glm::mat4 m1 = glm::translate(glm::mat4(1.0f), t1) * base;
        const glm::mat4 m2 = glm::translate(glm::mat4(1.0f), t2) * turn(degrees) * base;
        for (const float delta : {0.0f, 0.25f, 0.5f, 1.0f, -1.0f, 2.0f}) {
            SCOPED_TRACE(::testing::Message() << degrees << "° at " << delta);
            // Expected: translation linear between t1 and t2, rotation delta times the relative
            // turn applied before base; delta -1 and 2 extrapolate.
            const glm::mat4 expected =
                glm::translate(glm::mat4(1.0f), t1 + delta * (t2 - t1)) * turn(degrees * delta) * base;
            EXPECT_LT(testsupport::maxAbsDifference(interpolate(m1, m2, delta), expected), 2e-5);
        }
    }
}

TEST(Interpolate, KeepsTheStepSizeOfSmallAndModerateTurns)
{
    // 10° apart: half way is 5° from either end; one step back from the second is 20° from it.
    const glm::mat4 first = turn(10.0f);
    const glm::mat4 second(1.0f);
    EXPECT_NEAR(angleBetween(interpolate(first, second, 0.5f), second), 5.0f, 1e-4f);
    EXPECT_NEAR(angleBetween(interpolate(first, second, 0.5f), first), 5.0f, 1e-4f);
    EXPECT_NEAR(angleBetween(interpolate(first, second, -1.0f), second), 20.0f, 1e-4f);
    // A 0.1° step extrapolated stays a 0.1° step.
    const glm::mat4 previous = turn(30.0f);
    const glm::mat4 last = turn(30.1f);
    // delta -1 from last towards previous steps one step past last, to 30.2°.
    const glm::mat4 next = interpolate(last, previous, -1.0f);
    EXPECT_NEAR(angleBetween(last, next), 0.1f, 1e-4f);
    EXPECT_LT(testsupport::maxAbsDifference(next, turn(30.2f)), 1e-6);
}

TEST(AxisAngleMatrix, IsTheRotationAboutTheAxis)
{
    EXPECT_LT(testsupport::maxAbsDifference(axisAngleMatrix(AXIS, 0.7f), turn(glm::degrees(0.7f))), 1e-6);
    // The axis length does not matter, and a zero axis gives the identity.
    EXPECT_LT(testsupport::maxAbsDifference(axisAngleMatrix(3.0f * AXIS, 0.7f), turn(glm::degrees(0.7f))), 1e-6);
    EXPECT_EQ(axisAngleMatrix(glm::vec3(0.0f), 0.7f), glm::mat4(1.0f));
}

} // namespace
} // namespace wn::math
