// Matrix and pose maths against independent computations: double-precision products and inverses,
// rotation matrices written out, and hand-computed projections and Euler cases.
#include "corvane/wn.h"

#include "support/LastError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using capi_test::NO_ERROR;
using capi_test::takeLastError;

// Pi in float, so expected angles such as -3.1f + 2 * PI are computed in the same single precision
// as the angles handed to the library.
constexpr float PI = std::numbers::pi_v<float>;

// Reads element (row, column) of a column-major wn_mat4x4. The column picks one of cols and the
// row picks x, y, z or w. Any row outside 0 to 2 falls through to w.
float at(wn_mat4x4 const& m, int column, int row)
{
    const wn_vec4& c = m.cols[column];
    return row == 0 ? c.x : row == 1 ? c.y : row == 2 ? c.z : c.w;
}

// Transposes a row-major literal into columns, so test matrices read as written on paper. For
// example rows[0][3] = 1 becomes cols[3].x, the x translation.
wn_mat4x4 fromRows(const float rows[4][4])
{
    wn_mat4x4 m;
    for (int c = 0; c < 4; ++c)
        m.cols[c] = {rows[0][c], rows[1][c], rows[2][c], rows[3][c]};
    return m;
}

// Checks every element against a row-major double reference. Each failure names its row and
// column, so a transposed result shows up as a mismatched pair.
void expectNear(wn_mat4x4 const& actual, const double expected[4][4], double tolerance, const char* what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(at(actual, c, r), expected[r][c], tolerance) << what << " row " << r << " column " << c;
}

// Componentwise check of a vector; a tolerance of 0 demands exact equality of each component.
void expectNear(wn_vec3 actual, wn_vec3 expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Rx(x) Ry(y) Rz(z) with the translation, multiplied out in double precision.
void poseRows(wn_vec3 rotation, wn_vec3 translation, double rows[4][4])
{
    const double cx = std::cos(double(rotation.x)), sx = std::sin(double(rotation.x));
    const double cy = std::cos(double(rotation.y)), sy = std::sin(double(rotation.y));
    const double cz = std::cos(double(rotation.z)), sz = std::sin(double(rotation.z));
    // Right-handed rotations about x, y and z, written out so the reference does not depend on the
    // library's own rotation code.
    const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    // rxy = Rx · Ry, accumulated from zero, so it must start zeroed.
    double rxy[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                rxy[i][j] += rx[i][k] * ry[k][j];
    // Zeroes the matrix and keeps only the homogeneous 1 in the last row. The next loop then
    // accumulates (Rx Ry) · Rz into the upper 3x3 block.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            rows[i][j] = i == 3 ? (j == 3 ? 1.0 : 0.0) : 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                rows[i][j] += rxy[i][k] * rz[k][j];
    // The translation goes in the last column, so a point is rotated first and then offset.
    rows[0][3] = translation.x;
    rows[1][3] = translation.y;
    rows[2][3] = translation.z;
}

TEST(Math, ProductsAndSumsMatchDoublePrecision)
{
    // A fixed seed keeps the random matrices, and so any failure, reproducible from run to run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    float a[4][4], b[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = value(random);
            b[r][c] = value(random);
        }
    // The references are built in double from the same float inputs, so the tolerances measure
    // only the library's float rounding. Each product entry sums four terms of magnitude up to 4,
    // hence the looser 1e-5 there than for the sum.
    double product[4][4] = {}, sum[4][4], scaled[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 4; ++k)
                product[r][c] += double(a[r][k]) * b[k][c];
            sum[r][c] = double(a[r][c]) + b[r][c];
            scaled[r][c] = double(a[r][c]) * 3.0;
        }
    expectNear(wn_mat4x4_mul(fromRows(a), fromRows(b)), product, 1e-5, "product");
    expectNear(wn_mat4x4_add(fromRows(a), fromRows(b)), sum, 1e-6, "sum");
    expectNear(wn_mat4x4_mul_by_scalar(fromRows(a), 3.0f), scaled, 1e-5, "scaled");

    // Matrix times vector is checked against A·x on its first and last rows only.
    const wn_vec4 v = wn_mat4x4_mul_by_vector(fromRows(a), {1.0f, -2.0f, 0.5f, 3.0f});
    const double x[4] = {1.0, -2.0, 0.5, 3.0};
    double expected[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            expected[r] += a[r][k] * x[k];
    EXPECT_NEAR(v.x, expected[0], 1e-5);
    EXPECT_NEAR(v.w, expected[3], 1e-5);
    // None of the calls above may leave an error behind.
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST(Math, ATranslationTimesARotationRotatesFirst)
{
    const float translation[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}};
    const float quarterTurnAboutZ[4][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // pose = T · Rz(90°), so the rotation acts first. (1, 0, 0) turns to (0, 1, 0) and then moves
    // to (1, 3, 3). The origin is only translated, exactly, to (1, 2, 3).
    const wn_mat4x4 pose = wn_mat4x4_mul(fromRows(translation), fromRows(quarterTurnAboutZ));
    expectNear(wn_math_transform(pose, {0, 0, 0}), {1, 2, 3}, 0.0f, "origin");
    expectNear(wn_math_transform(pose, {1, 0, 0}), {1, 3, 3}, 1e-6f, "x axis");
}

TEST(Math, InverseMatchesDoublePrecisionAndASingularMatrixIsNotAFailure)
{
    const float m[4][4] = {{2, 0.5f, 0, 1}, {0, 1, -1, 2}, {1, 0, 3, -1}, {0, 0, 0, 1}};
    // The inverse of m in exact fractions (Gauss-Jordan over rationals).
    const double expected[4][4] = {{6.0 / 11, -3.0 / 11, -1.0 / 11, -1.0 / 11},
                                   {-2.0 / 11, 12.0 / 11, 4.0 / 11, -18.0 / 11},
                                   {-2.0 / 11, 1.0 / 11, 4.0 / 11, 4.0 / 11},
                                   {0, 0, 0, 1}};
    expectNear(wn_mat4x4_inverse(fromRows(m)), expected, 1e-6, "inverse");

    const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float identityRows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    expectNear(wn_mat4x4_inverse(fromRows(identityRows)), identity, 0.0, "identity");

    // Row 1 is twice row 0, so the determinant is zero and no inverse exists.
    const float singular[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 0, 1}};
    const wn_mat4x4 inverse = wn_mat4x4_inverse(fromRows(singular));
    // A singular matrix gives a non-finite inverse rather than an error. Only element (0, 0) is
    // inspected, and the last error stays empty.
    EXPECT_FALSE(std::isfinite(at(inverse, 0, 0)));
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

TEST(Math, TransformAndProjectDivideByW)
{
    const float halving[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 2}};
    // With w = 2 the homogeneous divide halves each coordinate: (2, 4, -6, 2) becomes (1, 2, -3)
    // exactly, hence tolerance 0.
    expectNear(wn_math_transform(fromRows(halving), {2, 4, -6}), {1, 2, -3}, 0.0f, "w = 2");
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    expectNear(wn_math_transform(fromRows(identity), {2, 4, -6}), {2, 4, -6}, 0.0f, "identity");
    // Projection divides by the same w and keeps x and y: (1, 2).
    const wn_vec2 projected = wn_math_project(fromRows(halving), {2, 4, -6});
    EXPECT_EQ(projected.x, 1.0f);
    EXPECT_EQ(projected.y, 2.0f);
}

TEST(Math, BackFacesAreClockwiseOrDegenerate)
{
    struct Case {
        wn_vec2 a, b, c;
        wn_bool back;
    };
    // Signed area of (0,0), (1,0), (0,1) is +0.5 and counts as front. Swapping b and c gives -0.5,
    // a back face. Three equal points have zero area and also count as back. With a NaN coordinate
    // the answer is 0.
    const Case cases[] = {
        {{0, 0}, {1, 0}, {0, 1}, 0},
        {{0, 0}, {0, 1}, {1, 0}, 1},
        {{2, 2}, {2, 2}, {2, 2}, 1},
        {{0, 0}, {NAN, 0}, {0, 1}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wn_math_isBackFace(c.a, c.b, c.c), c.back) << c.a.x << "," << c.b.x << "," << c.c.x;
}

TEST(Math, ProjectionMapsCameraSpaceToPixels)
{
    // The (0, 0) and (1, 1) entries equal f·W = 1·1920 when the vertical ratio is 1.
    const wn_mat4x4 projection = wn_math_projMat(1.0f, 1920.0f, 1080.0f, 1.0f, 0.1f, 1000.0f);
    EXPECT_EQ(at(projection, 0, 0), 1920.0f);
    EXPECT_EQ(at(projection, 1, 1), 1920.0f);
    // A point on the optical axis lands on the image centre (W/2, H/2) = (960, 540).
    const wn_vec2 centre = wn_math_project(projection, {0, 0, -5});
    EXPECT_NEAR(centre.x, 960.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 540.0f, 1e-3f);
    // x = f W X / -Z + W / 2 with f = 0.5, W = 100, a vertical ratio of 2 on the y axis.
    const wn_vec2 p = wn_math_project(wn_math_projMat(0.5f, 100.0f, 50.0f, 2.0f, 0.1f, 100.0f), {1, 1, -2});
    // x = 0.5·100·1/2 + 100/2 = 75. y doubles the focal term: 0.5·100·2·1/2 + 50/2 = 75.
    EXPECT_NEAR(p.x, 75.0f, 1e-4f);
    EXPECT_NEAR(p.y, 75.0f, 1e-4f);
}

TEST(Math, LookAtFromTheZAxisIsATranslation)
{
    // An eye on +z looking at the origin with y up keeps the world axes. The view is then only a
    // shift of -5 along z, exact to tolerance 0.
    const wn_mat4x4 view = wn_math_lookAt({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    const double expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -5}, {0, 0, 0, 1}};
    expectNear(view, expected, 0.0, "view");

    // Looking from +x at the origin: the eye maps to the origin and the target lies ahead (-z).
    const wn_mat4x4 side = wn_math_lookAt({3, 0, 0}, {0, 0, 0}, {0, 1, 0});
    expectNear(wn_math_transform(side, {3, 0, 0}), {0, 0, 0}, 1e-6f, "eye");
    expectNear(wn_math_transform(side, {0, 0, 0}), {0, 0, -3}, 1e-6f, "target");
}

TEST(Math, EulerAnglesAndTranslationRoundTripThroughThePose)
{
    const wn_vec3 rotation{0.3f, -0.5f, 1.2f};
    const wn_vec3 translation{1, 2, 3};
    // The pose must equal Rx Ry Rz followed by the translation, as poseRows multiplies them out.
    const wn_mat4x4 pose = wn_math_fromEulerZYXAndTranslation(rotation, translation);
    double expected[4][4];
    poseRows(rotation, translation, expected);
    expectNear(pose, expected, 1e-6, "pose");

    wn_vec3 r{}, t{};
    // The round trip recovers the angles within 1e-6 and the translation exactly.
    wn_math_toEulerZYXAndTranslation(pose, &r, &t);
    expectNear(r, rotation, 1e-6f, "rotation");
    expectNear(t, translation, 0.0f, "translation");

    // A uniform scale leaves the angles.
    wn_math_toEulerZYXAndTranslation(wn_mat4x4_mul_by_scalar(pose, 2.0f), &r, &t);
    expectNear(r, rotation, 1e-6f, "scaled rotation");
    EXPECT_EQ(takeLastError(), NO_ERROR);

    // A null rotation output is refused with error 1, naming the argument.
    wn_math_toEulerZYXAndTranslation(pose, nullptr, &t);
    EXPECT_EQ(takeLastError(), capi_test::LastError(1, "The argument 'rotation' must not be null."));
}

TEST(Math, UnbrokenRotationsStayNearTheReference)
{
    struct Case {
        wn_vec3 reference, rotation, expected;
    };
    // Worked numbers: the flipped solution of (π, π, π) is (2π, 0, 2π), which loses whole turns to
    // (0, 0, 0). (π-0.01, π-0.02, π-0.03) becomes (-0.01, 0.02, -0.03). At y = π/2 only x + z is
    // fixed, 0.1 + 0.9 = 1.0, so x = 0.5 from the reference gives z = 0.5. At y = -π/2, z - x =
    // 0.8 gives z = 1.3.
    const Case cases[] = {
        // A whole turn removed.
        {{0, 0, 3.1f}, {0, 0, -3.1f}, {0, 0, -3.1f + 2 * PI}},
        {{3.1f, 0, 0}, {-3.1f, 0, 0}, {-3.1f + 2 * PI, 0, 0}},
        // The other solution (x + pi, pi - y, z + pi) is nearer.
        {{0, 0, 0}, {PI, PI, PI}, {0, 0, 0}},
        {{0, 0, 0}, {PI - 0.01f, PI - 0.02f, PI - 0.03f}, {-0.01f, 0.02f, -0.03f}},
        // Gimbal lock: x from the reference, keeping x + z at pi/2 and z - x at -pi/2.
        {{0.5f, 0, 0.2f}, {0.1f, PI / 2, 0.9f}, {0.5f, PI / 2, 0.5f}},
        {{0.5f, 0, 0.2f}, {0.1f, -PI / 2, 0.9f}, {0.5f, -PI / 2, 1.3f}},
    };
    for (const Case& c : cases) {
        const wn_vec3 result = wn_math_unbreakRotation(c.reference, c.rotation);
        expectNear(result, c.expected, 2e-6f, "unbroken");
    }
    // The whole-turn case in numbers: -3.1 + 2π ≈ 3.1832, within 0.0832 of the reference 3.1
    // instead of 6.2 away.
    EXPECT_NEAR(wn_math_unbreakRotation({0, 0, 3.1f}, {0, 0, -3.1f}).z, 3.1832f, 1e-4f);
    EXPECT_EQ(takeLastError(), NO_ERROR);
}

} // namespace
