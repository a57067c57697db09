// Pose maths through the core, against the formulas computed here in single precision.
#include "corvane/wn.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/Geo.h"
#include "corvane/wn/PoseMath.h"
#include "testsupport/FailureText.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace {

using math::Mat4F;
using math::Vec3F;

// Single-precision π and 2π, so the reference formulas round the way float code does.
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;

// T(tr) · Rx(x) · Ry(y) · Rz(z), column by column.
Mat4F expectedPose(const Vec3F& r, const Vec3F& t)
{
    // The columns below are Rx · Ry · Rz written out, with the translation in the fourth column.
    const float cx = std::cos(r.x()), sx = std::sin(r.x());
    const float cy = std::cos(r.y()), sy = std::sin(r.y());
    const float cz = std::cos(r.z()), sz = std::sin(r.z());
    return Mat4F::fromColumnMajorArgs(cy * cz, cx * sz + sx * sy * cz, sx * sz - cx * sy * cz, 0, //
                                      -cy * sz, cx * cz - sx * sy * sz, sx * cz + cx * sy * sz, 0, //
                                      sy, -sx * cy, cx * cy, 0, //
                                      t.x(), t.y(), t.z(), 1);
}

// The continuity rule step by step in float.
Vec3F expectedUnbroken(const Vec3F& p, const Vec3F& c)
{
    // Reduces y into [0, 2π) so that both lock angles can be recognised whatever the number of
    // turns.
    float e = std::fmod(c.y(), twoPi);
    if (e < 0) {
        e += twoPi;
    }
    float x = c.x();
    float z = c.z();
    // At y = π/2 only x + z matters: the previous x is kept and z takes the rest, so x + z is
    // unchanged; at 3π/2 the same holds for z - x.
    if (std::abs(e - pi / 2) < 1e-6f) {
        x = p.x();
        z = c.z() + c.x() - p.x();
    } else if (std::abs(e - 3 * pi / 2) < 1e-6f) {
        x = p.x();
        z = c.z() - c.x() + p.x();
    }
    // Moves v by whole turns to within π of q; for v = -3.1 and q = 3.1, d = -6.2, the bracket
    // gives 6.2 - 3.0584 + 3.1416 = 2π, and v becomes -3.1 + 2π.
    const auto towards = [](float v, float q) {
        const float d = v - q;
        const float sign = d > 0 ? 1.0f : (d < 0 ? -1.0f : 0.0f);
        return v - sign * (std::abs(d) - std::fmod(std::abs(d) + pi, twoPi) + pi);
    };
    const Vec3F direct{towards(x, p.x()), towards(c.y(), p.y()), towards(z, p.z())};
    // (x + π, π - y, z + π) describes the same rotation as (x, y, z), so either candidate rebuilds
    // the same pose.
    const Vec3F twin{towards(x + pi, p.x()), towards(pi - c.y(), p.y()), towards(z + pi, p.z())};
    const auto distance = [&p](const Vec3F& v) {
        return std::abs(p.x() - v.x()) + std::abs(p.y() - v.y()) + std::abs(p.z() - v.z());
    };
    // The strict comparison keeps the direct candidate on a tie, and also when a NaN makes the
    // comparison false.
    return distance(twin) < distance(direct) ? twin : direct;
}

// The largest absolute difference over all 16 entries.
float largestDifference(const Mat4F& a, const Mat4F& b)
{
    float largest = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        largest = std::max(largest, std::abs(a.a[i] - b.a[i]));
    }
    return largest;
}

void expectNear(const Vec3F& actual, const Vec3F& expected, float tolerance)
{
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual.a[i], expected.a[i], tolerance) << "component " << i << " of " << actual.toString();
    }
}

TEST(PoseMathTest, IdentityAndPureTranslationHaveNoAngles)
{
    // The angles are negated arctangents, so zeros may come back as -0.
    const math::RotationAndTranslation identity = math::toEulerAndTranslation(Mat4F::IDENTITY);
    // A tolerance of 0 with EXPECT_NEAR still accepts -0, because the difference is 0.
    expectNear(identity.rot, {0, 0, 0}, 0);
    expectNear(identity.tr, {0, 0, 0}, 0);
    const Mat4F moved = Mat4F::fromRowMajorArgs(1, 0, 0, 3, 0, 1, 0, -4, 0, 0, 1, 5.5f, 0, 0, 0, 1);
    const math::RotationAndTranslation pose = math::toEulerAndTranslation(moved);
    expectNear(pose.rot, {0, 0, 0}, 0);
    EXPECT_EQ(pose.tr, Vec3F(3, -4, 5.5f));
}

TEST(PoseMathTest, PosesFromAnglesFollowTheRotationOrderXYZ)
{
    // The third set has y = -1.5, close to the lock angle -π/2.
    for (const Vec3F rot : {Vec3F{0.3f, -0.7f, 1.2f}, Vec3F{-2.5f, 1.1f, -0.4f}, Vec3F{3.0f, -1.5f, 2.9f}}) {
        const Vec3F tr{1, -2, 30};
        EXPECT_LT(largestDifference(math::fromRotationAndTranslation(rot, tr), expectedPose(rot, tr)), 2e-6f)
            << rot.toString();
    }
}

TEST(PoseMathTest, AnglesOfAPoseComeBackAndRebuildIt)
{
    for (const Vec3F rot : {Vec3F{0.3f, -0.7f, 1.2f}, Vec3F{-2.5f, 1.1f, -0.4f}, Vec3F{3.0f, -1.5f, 2.9f}}) {
        const Vec3F tr{1, -2, 30};
        const Mat4F pose = expectedPose(rot, tr);
        const math::RotationAndTranslation split = math::toEulerAndTranslation(pose);
        // The angles get a looser tolerance than the rebuilt matrix.
        expectNear(split.rot, rot, 2e-5f);
        EXPECT_EQ(split.tr, tr);
        EXPECT_LT(largestDifference(math::fromRotationAndTranslation(split.rot, split.tr), pose), 2e-6f);
    }
}

TEST(PoseMathTest, RotationsStayContinuousFromFrameToFrame)
{
    struct Case {
        Vec3F previous;
        Vec3F current;
        Vec3F expected;
    };
    const float halfPi = pi / 2;
    for (const Case& c : {
             // A whole turn is taken out.
             Case{{3.1f, 0, 0}, {-3.1f, 0, 0}, {-3.1f + twoPi, 0, 0}},
             // The twin decomposition lies closer.
             Case{{0, 0, 0}, {pi - 0.01f, pi - 0.02f, pi - 0.03f}, {-0.01f, 0.02f, -0.03f}},
             // At y = π/2 the previous x is kept with the sum x + z.
             Case{{0.5f, 0, 0.2f}, {0.1f, halfPi, 0.9f}, {0.5f, halfPi, 0.5f}},
             // At y = -π/2 (3π/2 after reduction) the previous x is kept with the difference z - x.
             Case{{0.5f, 0, 0.2f}, {0.1f, -halfPi, 0.9f}, {0.5f, -halfPi, 1.3f}},
             // The twin (-π/2, π/4, -3π/4) lies exactly as far away: the direct one stays.
             Case{{0, 0, 0}, {pi / 2, 3 * pi / 4, pi / 4}, {pi / 2, 3 * pi / 4, pi / 4}},
             Case{{0.2f, 0.1f, -0.3f}, {0.25f, 0.05f, -0.2f}, {0.25f, 0.05f, -0.2f}},
         }) {
        // Each case is checked against the hand-written result and against the float reference,
        // the latter more tightly.
        const Vec3F actual = math::unbreakRotations(c.previous, c.current);
        expectNear(actual, c.expected, 2e-6f);
        expectNear(actual, expectedUnbroken(c.previous, c.current), 1e-6f);
    }
}

TEST(PoseMathTest, NonNumbersKeepTheDirectCandidate)
{
    // Without the NaN the twin would win, as in the case (π - 0.01, π - 0.02, π - 0.03) above.
    const Vec3F actual = math::unbreakRotations({0, 0, 0}, {NAN, pi - 0.02f, pi - 0.03f});
    // y and z are unchanged because they already lie within π of 0, so towards moves them by zero
    // turns.
    EXPECT_TRUE(std::isnan(actual.x()));
    EXPECT_NEAR(actual.y(), pi - 0.02f, 1e-6f);
    EXPECT_NEAR(actual.z(), pi - 0.03f, 1e-6f);
}

TEST(PoseMathTest, ThePixelProjectionUsesTheWidthForBothFocalLengths)
{
    // Focal length 1 × 100 for both axes, with the centre at (50, 25).
    const Mat4F projection = math::projectMat(1, 100, 50, 1);
    const auto project = [&](const Vec3F& p) {
        const math::Vec4F h = projection.times(math::Vec4F(p, 1));
        return math::Vec2F(h.x() / h.w(), h.y() / h.w());
    };
    EXPECT_EQ(project({0, 0, -1}), math::Vec2F(50, 25));
    // One unit to the side at depth 1 moves 100 pixels from the centre.
    EXPECT_EQ(project({1, 0, -1}), math::Vec2F(150, 25));
    // One unit up at depth 2 moves 100 / 2 = 50 pixels, which uses the width's focal length, not
    // one based on the height of 50.
    EXPECT_EQ(project({0, 1, -2}), math::Vec2F(50, 75));

    // The product V · P written out, with near 0.1 and far 10000 by default, and with near 1, far 100.
    const float a = 0.8f, w = 640, h = 480, k = 1.25f;
    const auto expected = [&](float n, float f) {
        return Mat4F::fromRowMajorArgs(w * a, 0, -w / 2, 0, //
                                       0, w * a * k, -h / 2, 0, //
                                       0, 0, -(f + n) / (f - n), -2 * f * n / (f - n), //
                                       0, 0, -1, 0);
    };
    // The far plane of 10000 makes the depth entries large, so the tolerance is looser than with
    // near 1 and far 100.
    EXPECT_LT(largestDifference(math::projectMat(a, w, h, k), expected(0.1f, 10000)), 1e-3f);
    EXPECT_LT(largestDifference(math::projectMat(a, w, h, k, 1, 100), expected(1, 100)), 1e-4f);
}

TEST(PoseMathTest, InverseAndProductAreTheOrdinaryOnes)
{
    const Mat4F m = Mat4F::fromRowMajorArgs(2, 0, 1, 3, 0, 1, 0, -1, 1, 0, 3, 2, 0, 0, 0, 1);
    const Mat4F other = Mat4F::fromRowMajorArgs(1, 2, 0, 0, 0, 1, 0, 5, 4, 0, 1, 0, 0, 0, 0, 1);
    // The reference product is built column-major: entry (r, c) is a[4c + r].
    Mat4F product;
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            float sum = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                sum += m.a[4 * i + r] * other.a[4 * c + i];
            }
            product.a[4 * c + r] = sum;
        }
    }
    EXPECT_EQ(math::times(m, other), product);
    EXPECT_NE(math::times(other, m), product) << "the receiver is on the left";
    EXPECT_LT(largestDifference(math::times(m, math::inverse(m)), Mat4F::IDENTITY), 1e-6f);
    EXPECT_LT(largestDifference(math::times(math::inverse(m), m), Mat4F::IDENTITY), 1e-6f);

    // The second row is twice the first, so the matrix has no inverse; the result is checked for
    // non-finite entries, not for an exception.
    const Mat4F singular = Mat4F::fromRowMajorArgs(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
    bool nonFinite = false;
    for (const float value : math::inverse(singular).a) {
        nonFinite = nonFinite || !std::isfinite(value);
    }
    EXPECT_TRUE(nonFinite);
}

TEST(PoseMathTest, HostAxesAreInDegreesWithYAndZTurned)
{
    // Radians become degrees, and the y and z angles and the y and z translation are negated: π/2
    // becomes -90 and -π/2 becomes 90.
    const math::RotationAndTranslation host = math::toAESpace({{pi, pi / 2, -pi / 2}, {1, 2, 3}});
    EXPECT_EQ(host, (math::RotationAndTranslation{{180, -90, 90}, {1, -2, -3}}));
}

TEST(PoseMathTest, BoxesSpanEveryPointAndStartAtTheLargestFloat)
{
    utils::LifetimeDefinition definition;
    const corvane::wn::Geo empty(wn_Geo_new, utils::Hash{}, utils::Hash{}, definition.lifetime());
    const float largest = 3.4028235e38f;
    EXPECT_EQ(largest, std::numeric_limits<float>::max());
    // An empty geometry leaves the box at its start values: min is the largest float and max its
    // negative.
    EXPECT_EQ(math::calculateBBox(empty), (math::BBox{{largest, largest, largest}, {-largest, -largest, -largest}}));

    // The cube is made through the C call directly, with sizes 2, 4, 6 around the origin.
    const corvane::wn::Geo cube([] { return wn_geo_createCubeGeo(1, 1, 1, 2, 4, 6); }, utils::Hash{}, utils::Hash{},
                                definition.lifetime());
    EXPECT_EQ(math::calculateBBox(cube), (math::BBox{{-1, -2, -3}, {1, 2, 3}}));
    definition.terminate();
}

TEST(PoseMathTest, ABoxOfAnInvalidHandleRaisesTheCoresError)
{
    wn_Geo* stale = wn_Geo_new();
    wn_Geo_delete(stale);
    utils::LifetimeDefinition neverEnded; // its release would meet the stale handle again
    const corvane::wn::Geo geo([stale] { return stale; }, utils::Hash{}, utils::Hash{}, neverEnded.lifetime());
    // The core's message for the invalid handle is passed through.
    EXPECT_EQ(testsupport::failureText([&] { math::calculateBBox(geo); }), "Error: Invalid wn_Geo handle.");
}

TEST(PoseMathTest, RecordsHaveTheirTextsAndHashes)
{
    const math::RotationAndTranslation pose{{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(pose.toString(), "RotationAndTranslation(rot=Vec3F(a=[1.0, 2.0, 3.0]), tr=Vec3F(a=[4.0, 5.0, 6.0]))");
    // A record's hash combines the hashes of its two vectors with hashStep.
    EXPECT_EQ(pose.hashCode(), utils::hashStep(Vec3F(1, 2, 3).hashCode(), Vec3F(4, 5, 6).hashCode()));
    const math::BBox box{{-1, -2, -3}, {1, 2, 3}};
    EXPECT_EQ(box.toString(), "BBox(min=Vec3F(a=[-1.0, -2.0, -3.0]), max=Vec3F(a=[1.0, 2.0, 3.0]))");
    EXPECT_EQ(box.hashCode(), utils::hashStep(Vec3F(-1, -2, -3).hashCode(), Vec3F(1, 2, 3).hashCode()));
    // Equal boxes hash alike, so the duplicate collapses.
    const std::unordered_set<math::BBox> boxes{box, box};
    EXPECT_EQ(boxes.size(), 1u);
}

} // namespace
