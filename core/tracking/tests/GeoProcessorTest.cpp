// Frame geometry against ground truth: a cube and a plane seen through a pixel projection, their 2-D
// box, visible faces, picking, the object's pixel mask and the filter of off-object features.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <stdexcept>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "FeatureFixtures.h"
#include "tracking/features/Filters.h"
#include "tracking/pipeline/GeoProcessor.h"
#include "wn/geo/Primitives.h"
#include "wn/math/Projection.h"

namespace tracking::pipeline {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
const wn::math::AABBoxI kImage{0, 0, kWidth, kHeight};

glm::mat4 projection()
{
    // The processor and the test's own project() use this same matrix. Pixel positions computed
    // here are compared with what the processor renders without any further viewport step.
    return wn::math::projMat(1.0f, static_cast<float>(kWidth), static_cast<float>(kHeight), 1.0f, 0.1f, 100.0f);
}

// A camera moved a little off the origin, so that model and view both matter.
glm::mat4 view()
{
    return glm::translate(glm::mat4(1.0f), glm::vec3(0.2f, -0.1f, -1.0f));
}

glm::mat4 cubePose(glm::vec3 const& position)
{
    // The rotation is multiplied after the translation, so points turn about the cube's own centre
    // before being moved to `position`. The tilt shows three faces, as the first test asserts.
    return glm::rotate(glm::translate(glm::mat4(1.0f), position), 0.6f, glm::normalize(glm::vec3(1.0f, 1.0f, 0.2f)));
}

glm::vec2 project(glm::mat4 const& model, glm::vec3 const& p)
{
    const glm::vec4 q = projection() * view() * model * glm::vec4(p, 1.0f);
    // Only x and y are kept after the divide by w; they are used directly as pixel coordinates.
    return glm::vec2(q) / q.w;
}

glm::vec3 faceCentre(wn::geo::Geo const& geo, std::size_t face)
{
    glm::vec3 sum(0.0f);
    // Reads mesh 0 only; the average of a convex face's corners lies inside that face.
    auto const indices = geo.mesh(0).face(face);
    for (const std::uint32_t i : indices)
        sum += geo.point(i);
    return sum / static_cast<float>(indices.size());
}

// The faces of a convex geometry centred at its origin that turn towards the camera.
std::set<std::uint64_t> facesTurnedToCamera(wn::geo::Geo const& geo, glm::mat4 const& model)
{
    std::set<std::uint64_t> front;
    const glm::mat4 modelView = view() * model;
    for (std::size_t f = 0; f < geo.facesCount(); ++f) {
        const glm::vec3 centre = faceCentre(geo, f);
        const glm::vec3 cameraCentre = glm::vec3(modelView * glm::vec4(centre, 1.0f));
        // The centre can stand in for the normal only because the geometry is convex and centred
        // at its origin. The upper 3x3 drops the view and model translation.
        const glm::vec3 cameraNormal = glm::mat3(modelView) * centre; // outward: away from the origin
        // The camera sits at the camera-space origin, so a negative dot product means the outward
        // normal points back towards the camera.
        if (glm::dot(cameraNormal, cameraCentre) < 0.0f)
            front.insert(f);
    }
    return front;
}

std::set<std::uint64_t> asSet(wn::geo::FaceIdSet const& ids)
{
    // An ordered std::set lets the processor's ids compare equal to facesTurnedToCamera's result
    // whatever order FaceIdSet yields.
    return {ids.begin(), ids.end()};
}

class CubeScene : public testing::Test {
protected:
    const wn::geo::Geo cube = wn::geo::createCubeGeo(1, 1, 1, 2.0f, 2.0f, 2.0f);
    // Negative z puts the cube in front of the camera; the small x, y offset keeps it off the
    // image centre.
    const glm::mat4 model = cubePose({0.1f, 0.2f, -7.0f});
};

TEST_F(CubeScene, BoxCoversTheProjectedCubeAndOnlyFacesTurnedToTheCameraAreVisible)
{
    // An empty ignored-face set; the last argument is back-face culling, as the plane test below
    // shows.
    GeoProcessor processor(kImage, {}, true);
    const ProcessedGeo processed = processor.doProcessing(cube, model, view(), projection());

    glm::vec2 lo(std::numeric_limits<float>::max());
    glm::vec2 hi(std::numeric_limits<float>::lowest());
    for (const glm::vec3 p : cube.geoVertices()) {
        lo = glm::min(lo, project(model, p));
        hi = glm::max(hi, project(model, p));
    }
    // The projected cube must lie inside the image, or the rendered box would be clipped and
    // differ from the unclipped vertex bounds.
    ASSERT_GT(lo.x, 1.0f);
    ASSERT_LT(hi.y, kHeight - 1.0f);
    const wn::math::AABBoxI box = processed.bbox2d();
    // One pixel of tolerance covers rasterisation rounding of the box edges.
    EXPECT_NEAR(box.x0, lo.x, 1.0);
    EXPECT_NEAR(box.y0, lo.y, 1.0);
    EXPECT_NEAR(box.x1, hi.x, 1.5); // exclusive corners
    EXPECT_NEAR(box.y1, hi.y, 1.5);

    const std::set<std::uint64_t> front = facesTurnedToCamera(cube, model);
    ASSERT_EQ(front.size(), 3u);
    EXPECT_EQ(asSet(processed.visibleFaceIds()), front);
}

TEST_F(CubeScene, PickingGivesTheFaceAndTheSurfacePointUnderAnImagePoint)
{
    GeoProcessor processor(kImage, {}, true);
    const ProcessedGeo processed = processor.doProcessing(cube, model, view(), projection());
    for (const std::uint64_t face : facesTurnedToCamera(cube, model)) {
        SCOPED_TRACE(face);
        // Moving 20% of the way from the centre towards one corner keeps the target inside the
        // face, away from its edges, but not at its centre.
        const glm::vec3 target = faceCentre(cube, face) * 0.8f + cube.point(cube.mesh(0).face(face)[0]) * 0.2f;
        glm::vec3 position(0.0f);
        wn::geo::SurfacePoint sp;
        // The returned face id must match, and the position and surface point are filled in for
        // the same hit.
        ASSERT_EQ(processed.geometer().unproject(project(model, target), &position, &sp), face);
        EXPECT_LT(glm::distance(position, target), 1e-3f);
        // The surface point must lead back to the same 3-D point through the geometry alone,
        // without the processor.
        const auto onSurface = wn::geo::getSurfacePoint(cube, sp);
        ASSERT_TRUE(onSurface.has_value());
        EXPECT_LT(glm::distance(*onSurface, target), 1e-3f);
    }
}

TEST_F(CubeScene, CubeOutsideTheImageLeavesNothingBehind)
{
    GeoProcessor processor(kImage, {}, false);
    // Draw the cube in view first: the next frame must not see any of it.
    const ProcessedGeo inView = processor.doProcessing(cube, model, view(), projection());
    ASSERT_FALSE(inView.visibleFaceIds().size() == 0);

    // Forty units to the side at this depth puts the whole cube outside the image.
    const glm::mat4 aside = cubePose({40.0f, 0.0f, -7.0f});
    const ProcessedGeo processed = processor.doProcessing(cube, aside, view(), projection());
    EXPECT_EQ(processed.bbox2d(), wn::math::AABBoxI::none());
    EXPECT_EQ(processed.visibleFaceIds().size(), 0u);
    const corners::Mask mask = features::convertToMask(processed.idImage());
    for (int row = 0; row < kHeight; ++row)
        for (int column = 0; column < kWidth; ++column)
            ASSERT_FALSE(mask(row, column)) << row << ", " << column;
    glm::vec3 position(0.0f);
    // The three probes are where a front face was drawn in the previous frame, the image centre,
    // and the new cube's own projected centre.
    for (const glm::vec2 p : {project(model, faceCentre(cube, *facesTurnedToCamera(cube, model).begin())),
                              glm::vec2(kWidth / 2, kHeight / 2), project(aside, glm::vec3(0.0f))}) {
        EXPECT_EQ(processed.geometer().unproject(p, nullptr, nullptr), cn::scene::NO_FACE_HIT);
        // Picking misses with and without an output position.
        EXPECT_EQ(processed.geometer().unproject(p, &position, nullptr), cn::scene::NO_FACE_HIT);
    }
}

TEST_F(CubeScene, IgnoredFaceIsVisibleButNotOnTheObject)
{
    const std::set<std::uint64_t> front = facesTurnedToCamera(cube, model);
    const std::uint64_t ignoredFace = *front.begin();
    // The set is ordered and holds three ids, so begin and rbegin give two different faces.
    const std::uint64_t otherFace = *front.rbegin();
    wn::geo::FaceIdSet ignored;
    ignored.add(ignoredFace);
    GeoProcessor processor(kImage, ignored, true);
    const ProcessedGeo processed = processor.doProcessing(cube, model, view(), projection());

    EXPECT_TRUE(processed.visibleFaceIds().contains(ignoredFace));
    const features::OnObjectFeatureChecker onObject{processed};
    EXPECT_FALSE(onObject(project(model, faceCentre(cube, ignoredFace))));
    EXPECT_TRUE(onObject(project(model, faceCentre(cube, otherFace))));
    // Pixel (1, 1) lies off the cube for this pose, as the first test's box bounds show.
    EXPECT_FALSE(onObject({1.0f, 1.0f}));
    EXPECT_FALSE(onObject({-30.0f, 50.0f}));

    // 16 features on the other two faces, 4 off the object, 1 on the ignored face.
    std::vector<glm::vec2> points;
    for (const std::uint64_t face : front)
        if (face != ignoredFace)
            for (int i = 0; i < 8; ++i)
                points.push_back(project(model, faceCentre(cube, face)) + glm::vec2(i % 4 - 1.5f, i / 4 - 0.5f));
    for (const glm::vec2 p : {glm::vec2(1, 1), glm::vec2(158, 1), glm::vec2(1, 118), glm::vec2(158, 118)})
        points.push_back(p);
    points.push_back(project(model, faceCentre(cube, ignoredFace)));
    const std::size_t n = points.size();
    // That is 2 faces x 8 points + 4 corners + 1 point on the ignored face = 21.
    ASSERT_EQ(n, 21u);

    const auto storage = trackingtest::fullStorage(0, 1);
    std::vector<std::int32_t> ids(n);
    // Ids 0 .. 20 follow the push order, so the first 16 entries are the on-object points.
    std::iota(ids.begin(), ids.end(), 0);
    const std::vector<float> zeros(n, 0.0f);
    storage->addNew(0, 0, std::vector<wn::geo::SurfacePoint>(n), std::vector<std::uint64_t>(n), ids, points, zeros,
                    zeros, zeros);
    features::filterOutOfObject(features::SelectionMutable(storage->data(), 0, 0), processed);
    std::vector<bool> expected(n, false);
    // Only the 16 face points stay enabled; image corners and the ignored face's point are
    // switched off.
    std::fill(expected.begin(), expected.begin() + 16, true);
    EXPECT_EQ(storage->data().localAt(0, 0).enabled, expected);
}

TEST(GeoProcessor, BackFaceCullingDrawsOnlyAPlaneTurnedToTheCamera)
{
    const wn::geo::Geo plane = wn::geo::createPlaneGeo(1, 1, 2.0f, 2.0f); // facing +z
    const glm::mat4 towards = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -6.0f));
    // Half a turn about y makes the plane face -z, away from the camera.
    const glm::mat4 away = glm::rotate(towards, 3.14159265f, glm::vec3(0.0f, 1.0f, 0.0f));
    struct Case {
        const char* name;
        glm::mat4 model;
        bool cull;
        bool drawn;
    };
    const Case cases[] = {
        {"towards, culling", towards, true, true},
        {"away, culling", away, true, false},
        {"away, no culling", away, false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        GeoProcessor processor(kImage, {}, c.cull);
        const ProcessedGeo processed = processor.doProcessing(plane, c.model, view(), projection());
        // The box is the renderer's: it bounds the clipped face even where culling drew nothing.
        EXPECT_EQ(processed.visibleFaceIds().size(), c.drawn ? 1u : 0u);
        // A point just off the plane's centre is picked as face 0 only when the plane was drawn.
        EXPECT_EQ(processed.geometer().unproject(project(c.model, glm::vec3(0.1f, 0.1f, 0.0f)), nullptr, nullptr),
                  c.drawn ? 0u : cn::scene::NO_FACE_HIT);
    }
}

TEST(GeoProcessor, ObjectMaskHoldsExactlyThePixelsInsideTheImage)
{
    // A plane that covers the whole image: every pixel is on the object, nothing outside is.
    const wn::geo::Geo plane = wn::geo::createPlaneGeo(1, 1, 20.0f, 20.0f);
    GeoProcessor processor(kImage, {}, true);
    const ProcessedGeo processed =
        processor.doProcessing(plane, glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -2)), view(), projection());
    const corners::Mask mask = features::convertToMask(processed.idImage());
    for (int row = 0; row < kHeight; ++row)
        for (int column = 0; column < kWidth; ++column)
            ASSERT_TRUE(mask(row, column)) << row << ", " << column;
    // Past the end of a row is not the start of the next one.
    for (auto const& [row, column] : {std::pair{5, kWidth}, std::pair{0, -1}, std::pair{-1, 0}, std::pair{kHeight, 0},
                                      std::pair{kHeight - 1, kWidth}})
        EXPECT_FALSE(mask(row, column)) << row << ", " << column;
    EXPECT_EQ(processed.bbox2d(), (wn::math::AABBoxI{0, 0, kWidth, kHeight}));
}

TEST(GeoProcessor, NeedsAnImageBox)
{
    // Both an empty box and a box whose x1 lies before x0 are rejected at construction.
    EXPECT_THROW(GeoProcessor(wn::math::AABBoxI::none(), {}, true), std::invalid_argument);
    EXPECT_THROW(GeoProcessor((wn::math::AABBoxI{0, 0, -1, 10}), {}, true), std::invalid_argument);
}

} // namespace
} // namespace tracking::pipeline
