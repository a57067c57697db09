// The synthetic clips against independent computations: where a marked texture pixel shows up in a
// render, which faces of a box are seen, where followed points go and how the standard clip moves.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/imgproc.hpp>

#include "clip/Scene.h"

namespace clip {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

glm::mat4 tiltedPose(float distance)
{
    glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, -0.2f, -distance));
    model = glm::rotate(model, 0.4f, glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::rotate(model, 0.5f, glm::normalize(glm::vec3(1.0f, 0.6f, 0.0f)));
}

// A dark plane texture with one bright 3 x 3 block centred on texture pixel (column, row).
TexturedObject markedPlane(glm::vec2 size, int texels, int column, int row)
{
    TexturedObject plane = TexturedObject::plane(size, texels, 1u);
    cv::Mat_<cv::Vec3f>& texture = plane.quads[0].texture;
    texture.setTo(cv::Vec3f(0.0f, 0.0f, 0.0f));
    texture(cv::Rect(column - 1, row - 1, 3, 3)).setTo(cv::Vec3f(1.0f, 1.0f, 1.0f));
    return plane;
}

glm::vec2 brightCentroid(cv::Mat_<cv::Vec3f> const& image)
{
    cv::Mat_<float> gray;
    cv::cvtColor(image, gray, cv::COLOR_RGB2GRAY);
    const cv::Moments m = cv::moments(gray);
    return {float(m.m10 / m.m00), float(m.m01 / m.m00)};
}

TEST(SyntheticClip, MarkedTexturePixelAppearsWhereItsSurfacePointProjects)
{
    // 160 texture pixels over 4 units seen from about 8 units at focal 400 (200 pixels): magnified.
    const glm::vec2 size(4.0f, 3.0f);
    const int texels = 160;
    for (auto const& [column, row] : {std::pair{80, 60}, std::pair{23, 92}, std::pair{136, 16}}) {
        const Scene scene(Camera::withFocalLength(kWidth, kHeight, 400.0f), markedPlane(size, texels, column, row),
                          {tiltedPose(8.0f)});
        // Texture pixel centres sit at (i + 0.5) / width of the quad.
        const glm::vec3 marked(-size.x / 2.0f + size.x * (float(column) + 0.5f) / float(texels),
                               -size.y / 2.0f + size.y * (float(row) + 0.5f) / 120.0f, 0.0f);
        const glm::vec2 expected = scene.project(marked, 0);
        const glm::vec2 seen = brightCentroid(scene.render(0));
        EXPECT_NEAR(seen.x, expected.x, 0.05f) << column << ", " << row;
        EXPECT_NEAR(seen.y, expected.y, 0.05f) << column << ", " << row;

        const std::optional<glm::vec3> back = scene.surfacePointAt(expected, 0);
        ASSERT_TRUE(back);
        EXPECT_NEAR(glm::length(*back - marked), 0.0f, 1e-4f);
    }
}

TEST(SyntheticClip, BoxShowsOnlyItsFacesTurnedToTheCamera)
{
    // Turned 30 degrees about y: the +z and -x faces are seen, the -z and +x faces are not.
    const glm::mat4 model = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -6.0f)),
                                        glm::radians(30.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const Scene scene(Camera::withFocalLength(kWidth, kHeight, 300.0f), TexturedObject::box(glm::vec3(2.0f), 60.0f, 7u),
                      {model});
    EXPECT_TRUE(scene.isVisible({0.0f, 0.2f, 1.0f}, 0));
    EXPECT_TRUE(scene.isVisible({-1.0f, -0.3f, -0.2f}, 0));
    EXPECT_FALSE(scene.isVisible({0.0f, 0.2f, -1.0f}, 0));
    EXPECT_FALSE(scene.isVisible({1.0f, 0.0f, 0.3f}, 0));

    // The colour at the projection of a front point is that face's texture there.
    const cv::Mat_<cv::Vec3f> image = scene.render(0);
    TexturedQuad const& front = scene.object().quads[0];
    const glm::vec3 point = front.origin + 0.5f * front.u + 0.25f * front.v;
    const glm::vec2 pixel = scene.project(point, 0);
    const cv::Vec3f texel =
        front.texture(int(0.25f * float(front.texture.rows)), int(0.5f * float(front.texture.cols)));
    const cv::Vec3f rendered = image(int(std::lround(pixel.y)), int(std::lround(pixel.x)));
    EXPECT_LT(cv::norm(rendered - texel), 0.05);

    const cv::Mat_<float> covered = scene.coverage(0);
    EXPECT_EQ(covered(int(std::lround(pixel.y)), int(std::lround(pixel.x))), 1.0f);
    EXPECT_EQ(covered(0, 0), 0.0f);
}

TEST(SyntheticClip, FollowMapsSurfaceAndBackgroundPoints)
{
    Scene scene = movingPlaneClip(kWidth, kHeight, 6, 3u);
    const glm::vec3 onPlane(0.4f, -0.3f, 0.0f);
    const std::optional<glm::vec2> followed = scene.follow(scene.project(onPlane, 0), 0, 5);
    ASSERT_TRUE(followed);
    EXPECT_NEAR(glm::length(*followed - scene.project(onPlane, 5)), 0.0f, 1e-3f);

    // A background corner far from the plane stays put; without a background nothing is followed there.
    EXPECT_EQ(scene.follow({3.0f, 3.0f}, 0, 5), std::optional<glm::vec2>(glm::vec2(3.0f, 3.0f)));
    scene.setBackground({});
    EXPECT_FALSE(scene.follow({3.0f, 3.0f}, 0, 5));
}

// The moving background's content turns up where follow takes it: a patch of frame 0 around a
// background point is found in a later frame at the followed point (template matching in the
// rendered pixels), and the background moves about as fast as asked, not with the object.
TEST(SyntheticClip, MovingBackgroundShowsItsContentWhereFollowTakesIt)
{
    Scene scene = movingPlaneClip(kWidth, kHeight, 12, 6u);
    // 8 pixels a frame at 1280 wide are 2 here.
    scene.setMovingBackground({8.0f, 0.2f, 7u});
    const cv::Mat_<cv::Vec3f> first = scene.render(0);
    const cv::Mat_<cv::Vec3f> later = scene.render(11);
    constexpr int half = 8;
    for (const glm::vec2 point : {glm::vec2(30.0f, 30.0f), glm::vec2(290.0f, 25.0f), glm::vec2(40.0f, 215.0f)}) {
        const std::optional<glm::vec2> followed = scene.follow(point, 0, 11);
        ASSERT_TRUE(followed) << point.x << ", " << point.y;
        const float travelled = glm::length(*followed - point);
        EXPECT_GT(travelled, 11 * 2.0f * 0.6f);
        EXPECT_LT(travelled, 11 * 2.0f * 1.4f);

        const cv::Rect patch(int(point.x) - half, int(point.y) - half, 2 * half + 1, 2 * half + 1);
        cv::Mat_<float> score;
        cv::matchTemplate(later, first(patch), score, cv::TM_SQDIFF);
        cv::Point best;
        cv::minMaxLoc(score, nullptr, nullptr, &best);
        // The patch's centre, where it matches best, against the followed point.
        EXPECT_NEAR(float(best.x + half) + (point.x - float(int(point.x))), followed->x, 1.0f);
        EXPECT_NEAR(float(best.y + half) + (point.y - float(int(point.y))), followed->y, 1.0f);
    }
    // The plane moves on its own path.
    const glm::vec2 onPlane = scene.project(glm::vec3(0.0f), 0);
    EXPECT_GT(glm::length(*scene.follow(onPlane, 0, 11) - *scene.follow({30.0f, 30.0f}, 0, 11) -
                          (onPlane - glm::vec2(30.0f, 30.0f))),
              5.0f);
}

TEST(SyntheticClip, OutlineDistanceMeasuresToTheObjectsEdge)
{
    // At frame 0 the plane faces the camera square on: 192 x 144 pixels around the centre (160, 120).
    const Scene scene = movingPlaneClip(kWidth, kHeight, 2, 4u);
    EXPECT_NEAR(scene.project({-2.5f, 0.0f, 0.0f}, 0).x, 64.0f, 0.01f);
    const cv::Mat_<float> distance = scene.outlineDistance(0);
    EXPECT_NEAR(distance(120, 100), 36.0f, 1.0f); // inside, to the left edge
    EXPECT_NEAR(distance(10, 10), std::hypot(54.0f, 38.0f), 1.0f); // outside, to the corner
}

TEST(SyntheticClip, NoiseIsRepeatablePerFrameAndSeed)
{
    Scene scene = movingPlaneClip(kWidth, kHeight, 3, 5u);
    const cv::Mat_<cv::Vec3f> clean = scene.render(1);
    scene.setNoise(0.01f, 9u);
    const cv::Mat_<cv::Vec3f> noisy = scene.render(1);
    EXPECT_EQ(cv::norm(noisy, scene.render(1), cv::NORM_INF), 0.0);
    const double rms = cv::norm(noisy, clean, cv::NORM_L2) / std::sqrt(double(noisy.total() * 3));
    EXPECT_NEAR(rms, 0.01, 0.002);
    scene.setNoise(0.01f, 10u);
    EXPECT_GT(cv::norm(noisy, scene.render(1), cv::NORM_INF), 0.0);
}

TEST(SyntheticClip, StandardClipMovesTwoToSixPixelsPerFrame)
{
    const Scene scene = movingPlaneClip(640, 480, 20, 11u);
    for (int f = 1; f < scene.frameCount(); ++f) {
        const float step = glm::length(scene.project(glm::vec3(0.0f), f) - scene.project(glm::vec3(0.0f), f - 1));
        EXPECT_GE(step, 1.9f) << f;
        EXPECT_LE(step, 6.1f) << f;
    }
}

} // namespace
} // namespace clip
