/*
 * Tests keyed animation values, the matrix interpolator, Euler-angle extraction, rotation
 * unwrapping and the text archive form of animated values. Lookups and interpolation are checked
 * with an interpolator whose result encodes its own arguments, so each expectation shows which
 * keys and which fraction were used. Archive tests compare exact texts, with the archive version
 * masked, and they check that truncated or foreign texts give false. A format refusal must come
 * back as false, while any other exception must reach the caller.
 */
#include "wn/math/AnimatedValue.h"
#include "wn/math/AnimatedValueSerialization.h"
#include "wn/math/EulerAngles.h"
#include "wn/utils/Serialization.h"

#include "archive_testing/ArchiveText.h"

#include <testsupport/MatrixDifference.h>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace wn::math {
namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Records each interpolation call so that tests see exactly what was asked.
struct RecordingInterp {
    // The result encodes the call: with keys 1 and 2 at frames 10 and 20, frame 15 gives 1000·1 +
    // 100·2 + 0.5 = 1200.5, which shows a, b and the fraction t = (15 − 10) / (20 − 10).
    float operator()(float a, float b, float t) const { return 1000.0f * a + 100.0f * b + t; }
};

TEST(AnimatedValue, ReadsKeysInterpolatesBetweenAndHoldsOutside)
{
    AnimatedValue<float, RecordingInterp> value(-1.0f);
    EXPECT_EQ(value.value(7), -1.0f) << "no keys: the default value";

    value.keys = {{10, 1.0f}, {20, 2.0f}};
    struct Case {
        int frame;
        float expected;
    };
    // Frame 12 gives t = 0.2 and so 1200.2. Frames on a key give that key's value, and frames
    // outside the keys hold the nearest key. The int limits check that the distance to a key is
    // computed without overflow.
    for (Case c : {Case{15, 1200.5f}, Case{12, 1200.2f}, Case{10, 1.0f}, Case{20, 2.0f}, Case{5, 1.0f}, Case{25, 2.0f},
                   Case{-2147483647 - 1, 1.0f}, Case{2147483647, 2.0f}}) {
        EXPECT_FLOAT_EQ(value.value(c.frame), c.expected) << "frame " << c.frame;
    }
}

TEST(AnimatedValue, LinearInterpolationOfFloats)
{
    // Keys 10 at frame 0 and 30 at frame 4: frame 1 is t = 0.25, so 10 + 0.25·20 = 15; frame 3
    // gives 25.
    AnimatedValue<float, DefaultInterpolator<float>> value;
    value.keys = {{0, 10.0f}, {4, 30.0f}};
    EXPECT_FLOAT_EQ(value.value(1), 15.0f);
    EXPECT_FLOAT_EQ(value.value(3), 25.0f);
}

TEST(AnimatedValue, FramesAndRemoveFrames)
{
    AnimatedValue<float> value;
    // Keys are inserted out of order, and frames() must list them sorted.
    value.keys = {{25, 0}, {5, 0}, {15, 0}, {10, 0}, {20, 0}};
    EXPECT_EQ(value.frames(), (std::vector<int>{5, 10, 15, 20, 25}));

    value.removeFrames(20, 10);
    EXPECT_EQ(value.frames().size(), 5u) << "to < from removes nothing";
    // The range is inclusive at both ends: 10, 15 and 20 go, leaving 5 and 25.
    value.removeFrames(10, 20);
    EXPECT_EQ(value.frames(), (std::vector<int>{5, 25}));
    // A range of a single frame removes that frame only.
    value.removeFrames(5, 5);
    EXPECT_EQ(value.frames(), (std::vector<int>{25}));
}

// A rotation about `axis` by `angle`, with its translation column replaced by `translation`.
glm::mat4 pose(glm::vec3 const& axis, float angle, glm::vec3 const& translation)
{
    glm::mat4 m = glm::rotate(glm::mat4(1.0f), angle, axis);
    m[3] = glm::vec4(translation, 1.0f);
    return m;
}

TEST(TransformInterpolator, EqualRotationsBlendOnlyTheTranslation)
{
    const glm::vec3 axis = glm::normalize(glm::vec3(1, 2, 3));
    const glm::mat4 a = pose(axis, 0.7f, {0, 0, -10});
    const glm::mat4 b = pose(axis, 0.7f, {4, -2, -20});
    // With equal rotations only the translations blend: a quarter of the way from (0, 0, −10) to
    // (4, −2, −20) is (1, −0.5, −12.5).
    const glm::mat4 mid = TransformInterpolator()(a, b, 0.25f);
    EXPECT_LE(testsupport::maxAbsDifference(mid, pose(axis, 0.7f, {1, -0.5f, -12.5f})), 1e-5f);
}

TEST(TransformInterpolator, TurnsAlongTheShorterArc)
{
    // 170° and -170° about z are 20° apart through 180°; the long way would pass through 0°.
    const glm::vec3 z(0, 0, 1);
    const glm::mat4 a = pose(z, glm::radians(170.0f), {});
    const glm::mat4 b = pose(z, glm::radians(-170.0f), {});
    const glm::mat4 mid = TransformInterpolator()(a, b, 0.5f);
    EXPECT_LE(testsupport::maxAbsDifference(mid, pose(z, PI, {})), 1e-5f);
    // A quarter of the 20° arc from 170° lands at 175°, not at 170° − 85°.
    const glm::mat4 quarter = TransformInterpolator()(a, b, 0.25f);
    EXPECT_LE(testsupport::maxAbsDifference(quarter, pose(z, glm::radians(175.0f), {})), 1e-5f);
}

// The rotation the Euler triple stands for, by the quaternion formula of the angles' convention.
glm::mat3 rotationOfAngles(glm::vec3 const& angles)
{
    return glm::mat3_cast(glm::quat(angles));
}

TEST(EulerAngles, IdentityGivesZeros)
{
    const auto [angles, translation] = toEulerAnglesAndTranslation<float>(glm::mat4(1.0f));
    EXPECT_EQ(angles, glm::vec3(0.0f));
    EXPECT_EQ(translation, glm::vec3(0.0f));
}

TEST(EulerAngles, RecoverTheAnglesOfKnownRotations)
{
    // The fixed seed makes the 200 random triples the same on every run. The middle angle stays
    // within ±1.5, below π/2, so the triple the matrix was built from is the one expected back.
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> full(-3.0f, 3.0f);
    std::uniform_real_distribution<float> half(-1.5f, 1.5f);
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 angles(full(generator), half(generator), full(generator));
        glm::mat4 m(rotationOfAngles(angles));
        m[3] = glm::vec4(1.0f, -2.0f, 3.0f, 1.0f);
        const auto [extracted, translation] = toEulerAnglesAndTranslation<float>(m);
        EXPECT_NEAR(extracted.x, angles.x, 2e-4f) << i;
        EXPECT_NEAR(extracted.y, angles.y, 2e-4f) << i;
        EXPECT_NEAR(extracted.z, angles.z, 2e-4f) << i;
        // The translation column must come back unchanged, hence exact equality.
        EXPECT_EQ(translation, glm::vec3(1.0f, -2.0f, 3.0f));
    }
}

TEST(EulerAngles, ExactQuarterTurnAboutY)
{
    // An exact quarter turn about y: both arguments of the x angle are exactly zero.
    glm::mat4 quarterTurn(0.0f);
    quarterTurn[0] = glm::vec4(0, 0, -1, 0);
    quarterTurn[1] = glm::vec4(0, 1, 0, 0);
    quarterTurn[2] = glm::vec4(1, 0, 0, 0);
    quarterTurn[3] = glm::vec4(0, 0, 0, 1);
    // Only y carries a tolerance; x and z must be exactly zero at this pitch.
    const auto [angles, translation] = toEulerAnglesAndTranslation<float>(quarterTurn);
    EXPECT_FLOAT_EQ(angles.x, 0.0f);
    EXPECT_NEAR(angles.y, PI / 2, 1e-3f);
    EXPECT_FLOAT_EQ(angles.z, 0.0f);
}

TEST(EulerAngles, DoublePrecisionMatchesFloat)
{
    const glm::vec3 angles(0.3f, -0.5f, 1.2f);
    // The matrix is built in float and widened, so the tolerance reflects float input rather than
    // double precision.
    const auto [extracted, translation] =
        toEulerAnglesAndTranslation<double>(glm::dmat4(glm::mat4(rotationOfAngles(angles))));
    EXPECT_NEAR(extracted.x, 0.3, 1e-5);
    EXPECT_NEAR(extracted.y, -0.5, 1e-5);
    EXPECT_NEAR(extracted.z, 1.2, 1e-5);
}

struct UnbreakCase {
    glm::vec3 previous;
    glm::vec3 current;
    glm::vec3 expected;
};

class UnbreakRotationTest : public ::testing::TestWithParam<UnbreakCase> {};

TEST_P(UnbreakRotationTest, GivesTheEquivalentTripleNearestThePrevious)
{
    const UnbreakCase c = GetParam();
    // The tolerance of 2e-6 leaves room for the float rounding of adding and removing whole turns.
    const glm::vec3 result = unbreakRotation(c.previous, c.current);
    EXPECT_NEAR(result.x, c.expected.x, 2e-6f);
    EXPECT_NEAR(result.y, c.expected.y, 2e-6f);
    EXPECT_NEAR(result.z, c.expected.z, 2e-6f);
}

constexpr float TWO_PI = 2 * PI;

INSTANTIATE_TEST_SUITE_P(Cases, UnbreakRotationTest,
                         ::testing::Values(
                             // Whole turns removed component by component.
                             UnbreakCase{{0, 0, 6.2f}, {0, 0, -0.05f}, {0, 0, TWO_PI - 0.05f}},
                             UnbreakCase{{0, 0, 3.1f}, {0, 0, -3.1f}, {0, 0, -3.1f + TWO_PI}},
                             UnbreakCase{{0, 0, -13.0f}, {0, 0, 0.2f}, {0, 0, 0.2f - 2 * TWO_PI}},
                             // Within half a turn nothing moves.
                             UnbreakCase{{0.1f, 0.2f, 0.3f}, {0.5f, -0.4f, 1.0f}, {0.5f, -0.4f, 1.0f}},
                             // The alternative solution (x + π, π - y, z + π) is nearer.
                             UnbreakCase{{0, 0, 0}, {PI, PI, PI}, {0, 0, 0}},
                             // Pitch π/2: x comes from the previous triple, x + z is kept.
                             UnbreakCase{{0.3f, PI / 2, 0.0f}, {1.0f, PI / 2, 0.5f}, {0.3f, PI / 2, 1.2f}},
                             // Pitch 3π/2 (here -π/2): x from the previous triple, z - x kept.
                             UnbreakCase{{0.3f, -PI / 2, 0.0f}, {1.0f, -PI / 2, 0.5f}, {0.3f, -PI / 2, -0.2f}}));

TEST(UnbreakRotation, TieOrNaNKeepsTheDirectSolution)
{
    // (0, 0, 0) and its alternative (π, π, π) lie equally far from this triple: the direct one wins.
    const glm::vec3 direct = unbreakRotation(glm::vec3(PI - 0.5f, PI / 2, 0.5f), glm::vec3(0.0f));
    EXPECT_NEAR(direct.x, 0.0f, 1e-6f);
    EXPECT_NEAR(direct.y, 0.0f, 1e-6f);
    EXPECT_NEAR(direct.z, 0.0f, 1e-6f);

    // A NaN in the previous triple leaves the current one as it is, and the NaN component comes
    // through.
    const glm::vec3 nan = unbreakRotation(glm::vec3(0, 0, std::nanf("")), glm::vec3(0.5f, 0.2f, 0.1f));
    EXPECT_FLOAT_EQ(nan.x, 0.5f);
    EXPECT_FLOAT_EQ(nan.y, 0.2f);
    EXPECT_TRUE(std::isnan(nan.z));
}

using AnimatedMatrix = AnimatedValue<glm::mat4, TransformInterpolator>;

TEST(AnimatedValueText, IdentityWithoutKeysIsTheStoredText)
{
    AnimatedMatrix value(glm::mat4(1.0f));
    std::string matrix;
    // Sixteen values in scientific notation with nine decimals; the identity is symmetric, so the
    // order of rows and columns does not show here.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            matrix += c == r ? " 1.000000000e+00" : " 0.000000000e+00";
        }
    }
    const std::string text = utils::serializeToString(value);
    // The total length is fixed, because every matrix entry takes the same width.
    EXPECT_EQ(text.size(), 305u);
    EXPECT_EQ(testsupport::maskArchiveVersion(text), testsupport::archiveText("0 0 0 0 0 0" + matrix + " 0 0 0 0"));
}

TEST(AnimatedValueText, KeysFollowInFrameOrder)
{
    AnimatedValue<float> value(0.5f);
    value.keys = {{7, -0.25f}, {-3, 2.0f}};
    // The key count 2 precedes the keys, and they are written in ascending frame order, −3 before
    // 7, whatever order they were inserted in.
    EXPECT_EQ(testsupport::maskArchiveVersion(utils::serializeToString(value)),
              testsupport::archiveText("0 0 5.000000000e-01 0 0 2 0 0 0 -3 2.000000000e+00 7 -2.500000000e-01"));
}

TEST(AnimatedValueText, RoundTripsAndRejectsTruncatedText)
{
    AnimatedMatrix value(glm::mat4(2.0f));
    value.keys[3] = glm::translate(glm::mat4(1.0f), glm::vec3(1.5f, -2.25f, 1e-7f));
    value.keys[-8] = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0, 1, 0));
    const std::string text = utils::serializeToString(value);

    AnimatedMatrix restored;
    // The extra key at frame 100 checks that loading replaces the key map rather than merging into
    // it.
    restored.keys[100] = glm::mat4(0.0f);
    ASSERT_TRUE(utils::deserializeFromString(text, restored));
    EXPECT_EQ(restored.defaultValue, value.defaultValue);
    EXPECT_EQ(restored.keys, value.keys);
    EXPECT_EQ(utils::serializeToString(restored), text);

    // Empty, header-only, half and nearly complete texts must each be refused rather than partly
    // loaded.
    for (std::size_t length : {std::size_t(0), std::size_t(10), text.size() / 2, text.size() - 40}) {
        AnimatedMatrix partial;
        EXPECT_FALSE(utils::deserializeFromString(text.substr(0, length), partial)) << "length " << length;
    }
    AnimatedMatrix other;
    // A signature other than the library's is refused even though its stated length matches.
    EXPECT_FALSE(utils::deserializeFromString("21 serialization::archiv 17 0 0", other));
}

TEST(AnimatedValueText, ReadsTheOlderLibraryVersion)
{
    AnimatedValue<float> value;
    // A literal text in the version-17 layout, ending with a newline, must still load.
    ASSERT_TRUE(utils::deserializeFromString(
        "22 serialization::archive 17 0 0 1.500000000e+00 0 0 1 0 0 0 4 -2.000000000e+00\n", value));
    EXPECT_EQ(value.defaultValue, 1.5f);
    EXPECT_EQ(value.keys, (std::map<int, float>{{4, -2.0f}}));
}

// A record whose reader refuses its content, and one whose reader fails otherwise.
struct Refusing {
    int failure = 0;
    template <class Archive>
    void serialize(Archive& archive, unsigned version)
    {
        archive& failure;
        if (Archive::is_loading::value && failure == 1) {
            throw exceptions::SerializationException(version, "unsupported version");
        }
        if (Archive::is_loading::value && failure == 2) {
            throw std::runtime_error("not a format error");
        }
    }
};

TEST(AnimatedValueText, FormatRefusalsGiveFalseOtherFailuresPass)
{
    Refusing refusing;
    refusing.failure = 1;
    const std::string refused = utils::serializeToString(refusing);
    refusing.failure = 2;
    const std::string failing = utils::serializeToString(refusing);

    Refusing target;
    // The refusal turns into false, while the plain runtime_error must pass through uncaught.
    EXPECT_FALSE(utils::deserializeFromString(refused, target));
    EXPECT_THROW(utils::deserializeFromString(failing, target), std::runtime_error);
}

} // namespace
} // namespace wn::math
