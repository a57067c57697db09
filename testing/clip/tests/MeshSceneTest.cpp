// The deforming-mesh clips against independent computations: each pixel of a posed plane shows the
// texture where the camera rays of its samples meet the plane, a deformed frame shows the colours of
// the rest points it moved, and the background stays black.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "clip/MeshScene.h"
#include "wn/geo/MeshBuilder.h"

namespace clip {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr float kDistance = 10.0f;

// A square of side 8 in the xy plane, as a quad made of two triangles around its centre.
wn::geo::Geo square()
{
    wn::geo::MeshBuilder builder;
    for (glm::vec3 p : {glm::vec3(-4, -4, 0), glm::vec3(4, -4, 0), glm::vec3(4, 4, 0), glm::vec3(-4, 4, 0)}) {
        builder.addPoint(p);
    }
    const std::uint32_t quad[] = {0, 1, 2, 3};
    builder.addFace(std::begin(quad), std::end(quad));
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());
    return geo;
}

// The point of the plane z = 0 of `model` seen at image point `at`: the pixel is affine in the plane's
// x and y at a fixed depth, so two steps give its inverse.
glm::vec3 planePointAt(Camera const& camera, glm::mat4 const& model, glm::vec2 const& at)
{
    const auto pixel = [&](float x, float y) {
        const glm::vec4 p = camera.projection * camera.view * model * glm::vec4(x, y, 0.0f, 1.0f);
        return glm::vec2(p) / p.w;
    };
    const glm::vec2 origin = pixel(0.0f, 0.0f);
    const glm::vec2 dx = pixel(1.0f, 0.0f) - origin;
    const glm::vec2 dy = pixel(0.0f, 1.0f) - origin;
    const glm::mat2 inverse = glm::inverse(glm::mat2(dx, dy));
    const glm::vec2 xy = inverse * (at - origin);
    return glm::vec3(xy, 0.0f);
}

TEST(MeshScene, EachPixelAveragesTheTextureWhereItsSampleRaysMeetTheSurface)
{
    const Camera camera = Camera::withFocalLength(kWidth, kHeight, 120.0f);
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, -0.2f, -kDistance));
    const wn::geo::Geo geo = square();
    const SolidTexture texture(0.5f, 4u);
    const MeshScene scene(camera, geo, {geo.geoVertices()}, {model}, texture);
    const cv::Mat_<cv::Vec3f> image = scene.render(0);

    // The square spans about ±48 px around the image centre: test well inside, and the corners outside.
    for (glm::ivec2 pixel : {glm::ivec2(80, 60), glm::ivec2(50, 35), glm::ivec2(110, 90), glm::ivec2(63, 77)}) {
        cv::Vec3f expected(0.0f, 0.0f, 0.0f);
        for (glm::vec2 offset :
             {glm::vec2(-0.25f, -0.25f), glm::vec2(0.25f, -0.25f), glm::vec2(-0.25f, 0.25f), glm::vec2(0.25f, 0.25f)}) {
            expected += texture.at(planePointAt(camera, model, glm::vec2(pixel) + offset)) * 0.25f;
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(image(pixel.y, pixel.x)[c], expected[c], 1e-4f) << pixel.x << ", " << pixel.y;
        }
    }
    EXPECT_EQ(image(2, 2), cv::Vec3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(image(kHeight - 3, kWidth - 3), cv::Vec3f(0.0f, 0.0f, 0.0f));
}

TEST(MeshScene, ADeformedFrameShowsTheColoursOfTheRestPointsItMoved)
{
    const Camera camera = Camera::withFocalLength(kWidth, kHeight, 120.0f);
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -kDistance));
    const wn::geo::Geo geo = square();
    // The frame's square is the rest square shifted by (1, 0.5): a pixel shows the rest point that far back.
    std::vector<glm::vec3> moved = geo.geoVertices();
    for (glm::vec3& p : moved) {
        p += glm::vec3(1.0f, 0.5f, 0.0f);
    }
    const SolidTexture texture(0.5f, 9u);
    const MeshScene scene(camera, geo, {moved}, {model}, texture);
    const cv::Mat_<cv::Vec3f> image = scene.render(0);
    const glm::ivec2 pixel(90, 66);
    cv::Vec3f expected(0.0f, 0.0f, 0.0f);
    for (glm::vec2 offset :
         {glm::vec2(-0.25f, -0.25f), glm::vec2(0.25f, -0.25f), glm::vec2(-0.25f, 0.25f), glm::vec2(0.25f, 0.25f)}) {
        const glm::vec3 seen = planePointAt(camera, model, glm::vec2(pixel) + offset);
        expected += texture.at(seen - glm::vec3(1.0f, 0.5f, 0.0f)) * 0.25f;
    }
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(image(pixel.y, pixel.x)[c], expected[c], 1e-4f);
    }
}

} // namespace
} // namespace clip
