// Picking: brute force with and without the grid, through a face-id image, and getIntersection,
// against scenes whose hit points are known.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "GeoFixtures.h"
#include "cn/render/IdsRenderer.h"
#include "cn/scene/Geometer.h"
#include "wn/geo/Primitives.h"
#include "wn/geo/SurfacePoint.h"

namespace cn::scene {
namespace {

using posetest::cameraFor;
using posetest::geoOf;
using posetest::meshOf;
using posetest::squareAt;

// Image side in pixels. Through cameraFor the focal length is also 200 and the principal point
// sits in the middle, at (100, 100).
constexpr float kSize = 200.0f;

// Every Mvp here uses the same square camera; the inverse view is computed once here.
Mvp mvpOf(glm::mat4 const& model, glm::mat4 const& view = glm::mat4(1.0f))
{
    return {model, view, glm::inverse(view), cameraFor(kSize, kSize)};
}

// Maps a model-space point through model, view and projection and divides by w, giving the image
// coordinates that the pick functions take. Tests use it to aim at points whose hit is known.
glm::vec2 projectThrough(Mvp const& mvp, glm::vec3 const& modelPoint)
{
    const glm::vec4 q = mvp.projection * mvp.view * mvp.model * glm::vec4(modelPoint, 1.0f);
    return glm::vec2(q) / q.w;
}

// For a point on a triangle the barycentric weights sum to 1; tests use this as a check.
float weightSum(wn::geo::SurfacePoint const& sp)
{
    return sp.bar.x + sp.bar.y + sp.bar.z;
}

// On a tilted, moved plane, picking must give back exactly the model point that was projected.
TEST(GetIntersection, HitOnATiltedPlaneIsTheAnalyticPoint)
{
    const wn::geo::Geo plane = wn::geo::createPlaneGeo(3, 2, 4, 3);
    // The plane is moved about 6 units in front of the camera and tilted by 0.4 rad about an axis
    // in the xy-plane, so hits lie at varying depths.
    const glm::mat4 model = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, -0.2f, -6)), 0.4f,
                                        glm::normalize(glm::vec3(1, 2, 0)));
    const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, 0, -1));
    const Mvp mvp = mvpOf(model, view);
    // The targets have z = 0, so they lie on the plane in model space.
    for (const glm::vec3 target : {glm::vec3(0.37f, 0.21f, 0), glm::vec3(-1.6f, -1.1f, 0), glm::vec3(1.9f, 1.4f, 0)}) {
        // The hit position is compared with the model-space target, so getIntersection reports
        // positions in model space.
        const auto hit = getIntersection(plane, mvp, projectThrough(mvp, target), true);
        ASSERT_TRUE(hit.has_value());
        EXPECT_NEAR(glm::distance(hit->first, target), 0.0f, 1e-4f);
        // Rebuilding the point from the returned ids and weights must land on the same target.
        const auto onSurface = wn::geo::getSurfacePoint(plane, hit->second);
        ASSERT_TRUE(onSurface.has_value());
        EXPECT_NEAR(glm::distance(*onSurface, target), 0.0f, 1e-4f);
        EXPECT_NEAR(weightSum(hit->second), 1.0f, 1e-6f);
        EXPECT_TRUE(wn::geo::barIsInsideTriangle(hit->second.bar));
    }
}

TEST(BruteForceGeometer, MissLeavesOutputsUntouched)
{
    const wn::geo::Geo geo = geoOf({squareAt(-5)});
    const Mvp mvp = mvpOf(glm::mat4(1.0f));
    // A side-2 square at depth 5 spans 200 * 2 / 5 = 80 pixels around 100, from 60 to 140, so (5,
    // 5) misses it.
    EXPECT_FALSE(getIntersection(geo, mvp, {5, 5}, false).has_value());

    const BruteForceGeometer geometer(geo, mvp, false, false);
    glm::vec3 position(7, 8, 9);
    wn::geo::SurfacePoint sp{{0.1f, 0.2f, 0.7f}, {4, 5, 6}};
    const wn::geo::SurfacePoint before = sp;
    // On a miss the outputs keep their old values, not just the return value.
    EXPECT_EQ(geometer.unproject({5, 5}, &position, &sp), NO_FACE_HIT);
    EXPECT_EQ(position, glm::vec3(7, 8, 9));
    EXPECT_EQ(sp, before);
}

TEST(BruteForceGeometer, NearestInFrontWinsAndEqualDepthKeepsTheFirstFace)
{
    const Mvp mvp = mvpOf(glm::mat4(1.0f));
    // Off centre by (3, -5) pixels, yet still inside every square in front of the camera.
    const glm::vec2 centre(kSize / 2 + 3, kSize / 2 - 5);
    struct Case {
        std::vector<float> depths;
        std::uint64_t expected;
    };
    // Depths are view-space z, so negative values are in front of the camera. Ids count faces in
    // flat order across the meshes.
    const Case cases[] = {
        {{-8, -5}, 1}, // the nearer second face
        {{-5, -8}, 0}, // the nearer first face
        {{-5, -5}, 0}, // a tie: the first in flat order
        {{5, -7}, 1}, // the first lies behind the camera
        {{5}, NO_FACE_HIT}, // only behind the camera
    };
    for (const Case& c : cases) {
        std::vector<wn::geo::Mesh> meshes;
        for (const float z : c.depths)
            meshes.push_back(squareAt(z));
        const wn::geo::Geo geo = geoOf(std::move(meshes));
        const BruteForceGeometer geometer(geo, mvp, false, false);
        // The first depth is streamed to tell the cases apart.
        EXPECT_EQ(geometer.unproject(centre, nullptr, nullptr), c.expected) << c.depths[0];
    }
}

TEST(BruteForceGeometer, CullingSkipsFacesSeenFromBehind)
{
    // A square at depth 4 seen from its back, in front of a square at depth 6 facing the camera.
    const wn::geo::Geo geo =
        geoOf({meshOf({{-1, -1, -4}, {-1, 1, -4}, {1, 1, -4}, {1, -1, -4}}, {{0, 1, 2, 3}}), squareAt(-6)});
    const Mvp mvp = mvpOf(glm::mat4(1.0f));
    const glm::vec2 centre(kSize / 2, kSize / 2);
    // Without culling the nearer back-facing face 0 wins; with culling it is skipped and face 1
    // behind it is hit.
    EXPECT_EQ(BruteForceGeometer(geo, mvp, false, false).unproject(centre, nullptr, nullptr), 0u);
    EXPECT_EQ(BruteForceGeometer(geo, mvp, true, false).unproject(centre, nullptr, nullptr), 1u);
    const auto culled = getIntersection(geo, mvp, centre, true);
    ASSERT_TRUE(culled.has_value());
    // getIntersection with culling also passes through to the square at depth 6.
    EXPECT_NEAR(culled->first.z, -6.0f, 1e-5f);
}

TEST(BruteForceGeometer, HitInTheSecondFanTriangleUsesCornersZeroTwoThree)
{
    // The quad sits in the second mesh, after three points of the first.
    const wn::geo::Geo geo = geoOf({meshOf({{0, 0, 50}, {1, 0, 50}, {0, 1, 50}}, {{0, 1, 2}}), squareAt(-5)});
    const Mvp mvp = mvpOf(glm::mat4(1.0f));
    // Above the diagonal from corner 0 (-1, -1) to corner 2 (1, 1): the triangle 0, 2, 3.
    const glm::vec3 target(-0.5f, 0.5f, -5);
    glm::vec3 position(0.0f);
    wn::geo::SurfacePoint sp;
    const BruteForceGeometer geometer(geo, mvp, false, false);
    ASSERT_EQ(geometer.unproject(projectThrough(mvp, target), &position, &sp), 1u);
    // Corners 0, 2 and 3 of the quad plus the offset of three give the ids 3, 5 and 6.
    EXPECT_EQ(sp.pointIds, glm::uvec3(3, 5, 6));
    EXPECT_NEAR(weightSum(sp), 1.0f, 1e-6f);
    EXPECT_TRUE(wn::geo::barIsInsideTriangle(sp.bar));
    EXPECT_NEAR(glm::distance(position, target), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(*wn::geo::getSurfacePoint(geo, sp), target), 0.0f, 1e-5f);
}

TEST(BruteForceGeometer, GridAnswersLikeTheFullSearch)
{
    // A finely divided sphere gives many small faces, the case in which hasGrid is expected to be
    // true.
    const wn::geo::Geo sphere = wn::geo::createSphereGeo(96, 64, 1.0f);
    const glm::mat4 model =
        glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, 0, -4)), 0.7f, glm::vec3(0, 1, 0));
    const Mvp mvp = mvpOf(model);
    const BruteForceGeometer gridded(sphere, mvp, true, true);
    const BruteForceGeometer full(sphere, mvp, true, false);
    ASSERT_TRUE(gridded.hasGrid());
    int hits = 0;
    // Samples over the centre of the image with steps of 3.3 and 3.7, so they fall at varied
    // fractional positions.
    for (float y = 40; y <= 160; y += 3.7f)
        for (float x = 40; x <= 160; x += 3.3f) {
            const std::uint64_t id = full.unproject({x, y}, nullptr, nullptr);
            EXPECT_EQ(gridded.unproject({x, y}, nullptr, nullptr), id) << x << "," << y;
            hits += id != NO_FACE_HIT;
        }
    // More than 200 hits shows that the agreement was tested on the sphere and not mostly on
    // misses.
    EXPECT_GT(hits, 200);
    // A single large face is longer than a grid cell: no grid.
    EXPECT_FALSE(BruteForceGeometer(geoOf({squareAt(-5)}), mvpOf(glm::mat4(1.0f)), false, true).hasGrid());
}

TEST(IdsMaskGeometer, RoundsToTheCellAndMissesOutsideTheImage)
{
    const wn::geo::Geo geo = geoOf({squareAt(-5)});
    // A 6 x 6 id image with a single cell set: face 0 at (0, 4).
    cn::render::IdsRendererMat image(6, 6);
    image.cell(0, 4) = cn::render::IdsRendererMat::makeCell(0, 0.5f);
    const IdsMaskGeometer geometer(geo, mvpOf(glm::mat4(1.0f)), image);
    // The square projects far from (0, 4): the exact test fails, but without a position output the
    // stored id comes back untested and the surface point is left alone.
    wn::geo::SurfacePoint sp{{0.25f, 0.25f, 0.5f}, {9, 9, 9}};
    const wn::geo::SurfacePoint before = sp;
    // (-0.4, 3.6) rounds to cell (0, 4). With no position output the stored id 0 is returned
    // untested.
    EXPECT_EQ(geometer.unproject({-0.4f, 3.6f}, nullptr, &sp), 0u);
    EXPECT_EQ(sp, before);
    glm::vec3 position(1, 2, 3);
    // Asking for a position runs the exact test. It fails, so the result is NO_FACE_HIT and the
    // position keeps its value.
    EXPECT_EQ(geometer.unproject({-0.4f, 3.6f}, &position, &sp), NO_FACE_HIT);
    EXPECT_EQ(position, glm::vec3(1, 2, 3));

    // Each point lies outside cells 0 to 5 once rounded, for example -0.6 to column -1 and 5.5 to
    // row 6.
    for (const glm::vec2 p :
         {glm::vec2(-0.6f, 3.0f), glm::vec2(6.0f, 1.0f), glm::vec2(1.0f, 5.5f), glm::vec2(2.0f, -0.5f)})
        EXPECT_EQ(geometer.unproject(p, nullptr, nullptr), NO_FACE_HIT) << p.x << "," << p.y;
    // (0.49, 4.49) stays in cell (0, 4).
    EXPECT_EQ(geometer.unproject({0.49f, 4.49f}, nullptr, nullptr), 0u);

    // An id the geometry does not have (an image of another geometry) is no hit for the exact test.
    image.cell(2, 2) = cn::render::IdsRendererMat::makeCell(5, 0.5f);
    // The one-face geometry has no face 5: the raw id comes back without a position, and no hit
    // with one.
    EXPECT_EQ(geometer.unproject({2, 2}, nullptr, nullptr), 5u);
    EXPECT_EQ(geometer.unproject({2, 2}, &position, nullptr), NO_FACE_HIT);
    EXPECT_EQ(position, glm::vec3(1, 2, 3));
}

TEST(IdsMaskGeometer, AgreesWithBruteForceOnARenderedScene)
{
    // A subdivided cube seen at an angle, so several faces show at once.
    const wn::geo::Geo cube = wn::geo::createCubeGeo(3, 3, 3, 2, 2, 2);
    const glm::mat4 model =
        glm::rotate(glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -6)), 0.5f, glm::vec3(0, 1, 0)), 0.3f,
                    glm::vec3(1, 0, 0));
    const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(0.2f, -0.1f, 0));
    const Mvp mvp = mvpOf(model, view);
    cn::render::IdsRenderer renderer(static_cast<int>(kSize), static_cast<int>(kSize));
    // The image is rendered with culling on, as the brute-force geometer below uses, so both see
    // the same front faces.
    renderer.render(cube, view * model, mvp.projection, true);

    const IdsMaskGeometer fromImage(cube, mvp, renderer);
    const BruteForceGeometer brute(cube, mvp, true, false);
    int compared = 0;
    for (int y = 50; y < 150; y += 7)
        for (int x = 50; x < 150; x += 7) {
            const glm::vec2 p(static_cast<float>(x), static_cast<float>(y));
            glm::vec3 imagePosition(0.0f), brutePosition(0.0f);
            wn::geo::SurfacePoint imageSp, bruteSp;
            const std::uint64_t idImage = fromImage.unproject(p, &imagePosition, &imageSp);
            const std::uint64_t idBrute = brute.unproject(p, &brutePosition, &bruteSp);
            // Pixel centres on a face's border may be claimed by its neighbour.
            if (idImage == NO_FACE_HIT || idImage != idBrute)
                continue;
            ++compared;
            // Where both agree on the face, the picked position must match to 1e-4 and the
            // triangle's point ids must be the same.
            EXPECT_NEAR(glm::distance(imagePosition, brutePosition), 0.0f, 1e-4f);
            EXPECT_EQ(imageSp.pointIds, bruteSp.pointIds);
        }
    // More than 100 compared samples, so the agreement is not empty.
    EXPECT_GT(compared, 100);
}

} // namespace
} // namespace cn::scene
