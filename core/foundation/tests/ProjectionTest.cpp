/*
 * Tests the camera projection helpers. projMat builds a matrix that maps camera-space points,
 * looking down -z, straight to pixel coordinates after the divide by w; toPixel performs that
 * divide. The other tests check, in turn, the focal-length edits and the depth range chosen from a
 * bounding box. They also cover moving a model along its camera ray, rounding, unprojecting pixels
 * to rays, and the line and triangle intersections.
 */
#include "wn/math/Projection.h"
#include "wn/math/Ray.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <cmath>

namespace wn::math {
namespace {

glm::vec2 toPixel(glm::mat4 const& projection, glm::vec3 const& cameraPoint)
{
    // projMat puts -1 in [2][3], so w is -z and dividing by it applies perspective.
    const glm::vec4 q = projection * glm::vec4(cameraPoint, 1.0f);
    return glm::vec2(q) / q.w;
}

TEST(ProjMat, MapsCameraSpaceToPixels)
{
    const glm::mat4 p = projMat(1.0f, 1920.0f, 1080.0f, 1.0f, 0.1f, 10000.0f);
    EXPECT_FLOAT_EQ(p[0][0], 1920.0f);
    EXPECT_FLOAT_EQ(p[1][1], 1920.0f);
    // [2][0] = -W/2 with w = -z makes u = f·x/(-z) + W/2; here f = 1·1920.
    EXPECT_FLOAT_EQ(p[2][0], -960.0f);
    EXPECT_FLOAT_EQ(p[2][1], -540.0f);
    EXPECT_FLOAT_EQ(p[2][3], -1.0f);
    EXPECT_FLOAT_EQ(p[3][3], 0.0f);
    EXPECT_FLOAT_EQ(getFocalLength(p), 1920.0f);

    // A point on the optical axis lands on the image centre (960, 540).
    EXPECT_EQ(toPixel(p, {0, 0, -1}), glm::vec2(960, 540));
    // u = f·x/(-z) + W/2, v = f·aspect·y/(-z) + H/2
    const glm::mat4 q = projMat(0.5f, 800.0f, 600.0f, 1.25f, 0.1f, 100.0f);
    // With f = 0.5·800 = 400 and 1.25·400 = 500 for v, the point (1,-2,-4) gives u = 100 + 400 =
    // 500 and v = -250 + 300 = 50.
    const glm::vec2 pixel = toPixel(q, {1.0f, -2.0f, -4.0f});
    EXPECT_NEAR(pixel.x, 400.0f * 1.0f / 4.0f + 400.0f, 1e-3f);
    EXPECT_NEAR(pixel.y, 500.0f * -2.0f / 4.0f + 300.0f, 1e-3f);

    // Depth follows OpenGL: near maps to -1 and far to +1.
    for (auto [z, ndc] : {std::pair{-0.1f, -1.0f}, std::pair{-100.0f, 1.0f}}) {
        const glm::vec4 clip = q * glm::vec4(0, 0, z, 1);
        EXPECT_NEAR(clip.z / clip.w, ndc, 1e-4f);
    }
}

TEST(ProjMat, FocalLengthEdits)
{
    glm::mat4 p(0.0f);
    p[0][0] = 1000.0f;
    p[1][1] = 1100.0f;
    p[2][0] = -5.0f;
    // Both diagonal terms scale by the same factor (1000→2000, 1100→2200), keeping their ratio,
    // and the principal-point term is left as it was.
    const glm::mat4 q = setFocalLength(p, 2000.0f);
    EXPECT_FLOAT_EQ(q[0][0], 2000.0f);
    EXPECT_FLOAT_EQ(q[1][1], 2200.0f);
    EXPECT_FLOAT_EQ(q[2][0], -5.0f);

    EXPECT_FLOAT_EQ(fromEquivalentFocalLength(36.0f, 1920.0f), 1920.0f);
    // 50/36·1080 = 1500; a 36 mm equivalent gives back the pixel size itself.
    EXPECT_FLOAT_EQ(fromEquivalentFocalLength(50.0f, 1080.0f), 1500.0f);
    EXPECT_FLOAT_EQ(calcFocalLengthNormToFormatCoef({1080u, 1920u}, false), 1080.0f);
    EXPECT_FLOAT_EQ(calcFocalLengthNormToFormatCoef({1080u, 1920u}, true), 1920.0f);
}

// The depth elements [2][2] and [3][2] of a projection with these near and far planes.
std::pair<float, float> depthElements(double near, double far)
{
    // These are the standard OpenGL perspective depth terms for the given near and far.
    return {float(-(far + near) / (far - near)), float(-2.0 * far * near / (far - near))};
}

TEST(SetBBoxBasedNearAndFar, SpreadsNarrowRangesToFiveDecades)
{
    const glm::mat4 p = projMat(1.0f, 1920.0f, 1080.0f, 1.0f, 0.1f, 10000.0f);
    struct Case {
        float minZ, maxZ;
        double expectedNear, expectedFar;
    };
    // Ranges shorter than five decades are widened to five decades about their geometric mean.
    // Distances 2..50 centre on 10, giving 10^-1.5..10^3.5, and -10..1 gives 0.1..10, centred on
    // 1. Ranges of five decades or more are kept.
    for (Case c : {Case{-50.0f, -2.0f, 0.0316228, 3162.28}, Case{-1e6f, -0.5f, 0.5, 1e6},
                   // reaching behind the camera plane: near 0.1; far 10 makes two decades, spread
                   Case{-10.0f, 1.0f, std::pow(10.0, -2.5), std::pow(10.0, 2.5)},
                   // entirely behind the camera: 0.1 and 10000 are five decades, kept
                   Case{1.0f, 5.0f, 0.1, 10000.0}}) {
        const glm::mat4 q = setBBoxBasedNearAndFar(p, {{-1.0f, -1.0f, c.minZ}, {1.0f, 1.0f, c.maxZ}});
        const auto [a, b] = depthElements(c.expectedNear, c.expectedFar);
        EXPECT_NEAR(q[2][2], a, 1e-6f) << c.minZ << ".." << c.maxZ;
        EXPECT_NEAR(q[3][2] / b, 1.0f, 1e-5f) << c.minZ << ".." << c.maxZ;
        // Every element other than the two depth terms must come through unchanged.
        for (int col = 0; col < 4; ++col) {
            for (int row = 0; row < 4; ++row) {
                if (!(row == 2 && (col == 2 || col == 3))) {
                    EXPECT_EQ(q[col][row], p[col][row]);
                }
            }
        }
    }
}

TEST(ScaleTransformation, MovesTheModelAlongItsCameraRay)
{
    const glm::vec3 eye(1.0f, 2.0f, 5.0f);
    const glm::mat4 view = glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0, 1, 0));
    glm::mat4 model = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0, 1, 0));
    model[3] = glm::vec4(0.5f, -1.0f, -2.0f, 1.0f);
    const glm::vec3 origin(model[3]);

    for (float s : {1.0f, 0.0f, 2.0f, 0.5f}) {
        // Rotation columns are kept and the translation becomes eye + s·(origin − eye), so s = 0
        // moves the model into the eye and s = 2 doubles its distance.
        const glm::mat4 scaled = scaleTransformation(view, model, s);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(scaled[c], model[c]);
        }
        const glm::vec3 expected = eye + s * (origin - eye);
        EXPECT_NEAR(glm::distance(glm::vec3(scaled[3]), expected), 0.0f, 1e-5f) << "s = " << s;
        EXPECT_EQ(scaled[3][3], 1.0f);
    }
}

TEST(Round, HalvesAwayFromZero)
{
    EXPECT_EQ(round(glm::vec2(0.5f, -0.5f)), glm::ivec2(1, -1));
    // -2.5 rounds to -3: halves go away from zero.
    EXPECT_EQ(round(glm::vec2(1.49f, -2.5f)), glm::ivec2(1, -3));
}

TEST(CameraRay, UnprojectsPixelsOntoTheirRays)
{
    const glm::mat4 p = projMat(0.8f, 1280.0f, 720.0f, 1.0f, 0.1f, 1000.0f);
    const glm::mat4 inverse = glm::inverse(p);
    for (glm::vec3 point : {glm::vec3(0.3f, -0.2f, -3.0f), glm::vec3(-4.0f, 2.0f, -50.0f)}) {
        // Unprojecting through the inverse matrix gives a ray from the camera origin toward -z.
        const Ray ray = createCameraRayIProj(inverse, toPixel(p, point));
        EXPECT_EQ(ray.origin, glm::vec3(0.0f));
        // The ray's direction is parallel to the point's direction from the camera.
        EXPECT_NEAR(glm::length(glm::cross(glm::normalize(ray.direction), glm::normalize(point))), 0.0f, 1e-5f);
        EXPECT_LT(ray.direction.z, 0.0f);
    }
}

TEST(Intersect, ReturnsTheMirrorOfTheNearestPoint)
{
    float denominator = 0.0f;
    const glm::vec3 p = intersect({{0, 0, 0}, {1, 0, 0}}, {{5, 1, 0}, {0, 0, 1}}, denominator);
    EXPECT_EQ(p, glm::vec3(-5, 0, 0));
    EXPECT_FLOAT_EQ(denominator, 1.0f);

    // Skew lines: r1.origin - result is the step along d1 to the nearest point of line 1.
    const Ray r1{{1, 1, 1}, {0, 2, 0}};
    const Ray r2{{3, 4, -2}, {1, 0, 1}};
    const glm::vec3 q = intersect(r1, r2, denominator);
    const glm::vec3 nearest = r1.origin + (r1.origin - q);
    const glm::vec3 toLine2 = r2.origin - nearest;
    const glm::vec3 closestOnLine2 =
        r2.origin - glm::dot(toLine2, r2.direction) / glm::dot(r2.direction, r2.direction) * r2.direction;
    EXPECT_NEAR(glm::dot(closestOnLine2 - nearest, r1.direction), 0.0f, 1e-5f);
    EXPECT_NEAR(nearest.y, 4.0f, 1e-5f);

    intersect({{0, 0, 0}, {1, 2, 3}}, {{5, 1, 0}, {2, 4, 6}}, denominator);
    // For parallel directions the denominator is 0.
    EXPECT_EQ(denominator, 0.0f) << "parallel rays";
}

TEST(IntersectTriangle, HitsInsideMissesOutsideAndAlwaysWritesTheCrossing)
{
    const glm::vec3 a(0, 0, -5), b(2, 0, -5), c(0, 2, -5);
    glm::vec3 hit(99.0f);
    EXPECT_TRUE(intersectTriangle({{0.5f, 0.5f, 0}, {0, 0, -1}}, a, b, c, hit));
    EXPECT_EQ(hit, glm::vec3(0.5f, 0.5f, -5));
    // The direction need not be of unit length, and a hit exactly on the edge counts.
    EXPECT_TRUE(intersectTriangle({{1, 1, 0}, {0, 0, -2}}, a, b, c, hit)) << "on the edge";
    EXPECT_FALSE(intersectTriangle({{1.5f, 1.5f, 0}, {0, 0, -1}}, a, b, c, hit));
    // The plane crossing is written even when it falls outside the triangle.
    EXPECT_EQ(hit, glm::vec3(1.5f, 1.5f, -5));
    // Both windings, and a crossing behind the ray's origin still counts.
    EXPECT_TRUE(intersectTriangle({{0.5f, 0.5f, 0}, {0, 0, 1}}, a, c, b, hit));
    EXPECT_EQ(hit, glm::vec3(0.5f, 0.5f, -5));
}

} // namespace
} // namespace wn::math
