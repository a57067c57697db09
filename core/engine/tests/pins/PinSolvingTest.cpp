// Projection of surface points, pins as solver input, and the pin solve of one frame.
#include "wn/detail/PinSolving.h"
#include "wn/detail/Projector.h"
#include "wn/geo/Primitives.h"
#include "wn/math/Projection.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <set>
#include <tuple>

namespace {

using wn::Pin;
using wn::geo::SurfacePoint;

// A unit cube seen from a camera 4 units away, posed by a rigid model matrix.
struct CubeScene {
    wn::geo::Geo cube = wn::geo::createCubeGeo(1, 1, 1, 1.0f, 1.0f, 1.0f);
    cn::scene::Mvp mvp;

    CubeScene()
    {
        // glm::rotate multiplies on the right, so points are first rotated by 0.4 radians about
        // the normalized axis and then translated.
        mvp.model = pose(glm::vec3(0.3f, 1.0f, 0.2f), 0.4f, glm::vec3(0.1f, -0.05f, 0.0f));
        // The camera sits at (0.5, 0.8, 4) looking at the origin, and viewInverse is kept
        // consistent with it.
        mvp.view = glm::lookAt(glm::vec3(0.5f, 0.8f, 4.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        mvp.viewInverse = glm::inverse(mvp.view);
        mvp.projection = wn::math::projMat(1.2f, 1280.0f, 720.0f, 1.0f, 0.1f, 100.0f);
    }

    static glm::mat4 pose(glm::vec3 const& axis, float angle, glm::vec3 const& translation)
    {
        return glm::rotate(glm::translate(glm::mat4(1.0f), translation), angle, glm::normalize(axis));
    }

    // The surface point at flat point i, on point i alone.
    static SurfacePoint at(unsigned i) { return {glm::vec3(1.0f, 0.0f, 0.0f), glm::uvec3(i, i, i)}; }

    // Indices of the cube's distinct corners (the grids share positions).
    std::vector<unsigned> corners() const
    {
        // Keeps the first index of each exactly equal position, in index order.
        std::vector<unsigned> indices;
        std::set<std::tuple<float, float, float>> seen;
        const std::vector<glm::vec3> points = cube.geoVertices();
        for (unsigned i = 0; i < points.size(); ++i) {
            // insert(...).second is true only for a position not seen before.
            if (seen.insert({points[i].x, points[i].y, points[i].z}).second) {
                indices.push_back(i);
            }
        }
        return indices;
    }

    // Projection by the formula: (P V M (p, 1)).xy / w.
    glm::vec2 seen(glm::mat4 const& model, glm::vec3 const& p) const
    {
        // The tests take this as the reference, both for Projector and for the true pin positions.
        const glm::vec4 c = mvp.projection * (mvp.view * (model * glm::vec4(p, 1.0f)));
        return glm::vec2(c.x / c.w, c.y / c.w);
    }
};

void expectMatNear(glm::mat4 const& actual, glm::mat4 const& expected, float tolerance)
{
    // glm matrices are column-major, so [c][r] means column c, row r.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << "[" << c << "][" << r << "]";
        }
    }
}

TEST(Projector, ProjectsThroughModelViewAndProjectionOnly)
{
    CubeScene scene;
    // If Projector read viewInverse, a zero matrix would change its result.
    scene.mvp.viewInverse = glm::mat4(0.0f); // plays no part
    const wn::detail::Projector projector(scene.cube, scene.mvp);
    const std::vector<glm::vec3> points = scene.cube.geoVertices();

    // Weights 0.25, 0.25 and 0.5 over points 0, 1 and 2; the expected value blends the positions
    // first and then projects them.
    const SurfacePoint between{glm::vec3(0.25f, 0.25f, 0.5f), glm::uvec3(0, 1, 2)};
    const glm::vec3 blended = 0.25f * points[0] + 0.25f * points[1] + 0.5f * points[2];
    const glm::vec2 expected = scene.seen(scene.mvp.model, blended);
    const glm::vec2 actual = projector(between);
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

TEST(Projector, AnInvalidSurfacePointProjectsToTheOrigin)
{
    CubeScene scene;
    const wn::detail::Projector projector(scene.cube, scene.mvp);
    const unsigned count = unsigned(scene.cube.pointsCount());
    // A point id equal to the point count is one past the last point, and the test expects (0, 0)
    // for it.
    EXPECT_EQ(projector({glm::vec3(1, 0, 0), glm::uvec3(0, 1, count)}), glm::vec2(0.0f));
}

TEST(DecomposePins, AppendsUsablePinsAndKeepsTheListsAligned)
{
    CubeScene scene;
    const std::vector<glm::vec3> points = scene.cube.geoVertices();
    const unsigned count = unsigned(scene.cube.pointsCount());
    // The middle pin points past the last point; the third is valid but disabled.
    const std::vector<Pin> pins{Pin({1, 1}, CubeScene::at(3), true), Pin({2, 2}, CubeScene::at(count), true),
                                Pin({3, 3}, CubeScene::at(5), false)};

    // Each output starts with one entry to show that results are appended after it.
    std::vector<glm::vec2> image{{-1, -1}};
    std::vector<glm::vec3> object{{-1, -1, -1}};
    std::vector<SurfacePoint> surface{CubeScene::at(0)};
    wn::decomposePins(scene.cube, pins, image, object, &surface);

    // The disabled pin (3,3) is still kept; only the pin with an invalid point is dropped.
    EXPECT_EQ(image, (std::vector<glm::vec2>{{-1, -1}, {1, 1}, {3, 3}})) << "appended; the invalid pin is skipped";
    EXPECT_EQ(object, (std::vector<glm::vec3>{{-1, -1, -1}, points[3], points[5]}));
    EXPECT_EQ(surface, (std::vector<SurfacePoint>{CubeScene::at(0), CubeScene::at(3), CubeScene::at(5)}));

    std::vector<glm::vec2> imageOnly;
    std::vector<glm::vec3> objectOnly;
    // Without the surface list, the same two pins are appended.
    wn::decomposePins(scene.cube, pins, imageOnly, objectOnly);
    EXPECT_EQ(imageOnly.size(), 2u);
    EXPECT_EQ(objectOnly.size(), 2u);
}

TEST(PinsToSolverInput, KeepOnlyEnabledPinsInOrder)
{
    const std::vector<Pin> pins{Pin({1, 1}, CubeScene::at(1), true), Pin({2, 2}, CubeScene::at(2), false),
                                Pin({3, 3}, CubeScene::at(3), true)};
    // Disabled pins are dropped and the order is kept.
    EXPECT_EQ(wn::detail::pins2enabledPins(pins), (std::vector<Pin>{pins[0], pins[2]}));
    EXPECT_EQ(wn::detail::pins2matchings(pins),
              (std::vector<mw::solver::Matching>{{{1, 1}, CubeScene::at(1)}, {{3, 3}, CubeScene::at(3)}}));
}

TEST(ComputeTransform, WithoutEnabledPinsTheModelStays)
{
    CubeScene scene;
    const std::vector<Pin> pins{Pin({10, 10}, CubeScene::at(1), false), Pin({20, 20}, CubeScene::at(2), false)};
    // With no enabled pin, the test expects the start model back exactly.
    EXPECT_EQ(wn::detail::computeTransform(pins, scene.cube, scene.mvp, std::vector<bool>(6, false)), scene.mvp.model);
}

TEST(ComputeTransform, SixPinsOnACubeRecoverTheTruePoseFromFiveDegreesOff)
{
    CubeScene scene;
    const glm::mat4 truth = scene.mvp.model;
    const std::vector<glm::vec3> points = scene.cube.geoVertices();
    const std::vector<unsigned> corners = scene.corners();
    ASSERT_GE(corners.size(), 6u);

    std::vector<Pin> pins;
    // Each pin is placed exactly where the true pose projects one of six distinct corners.
    for (std::size_t k = 0; k < 6; ++k) {
        pins.emplace_back(scene.seen(truth, points[corners[k]]), CubeScene::at(corners[k]), true);
    }
    pins.emplace_back(glm::vec2(-500.0f, 900.0f), CubeScene::at(corners[6]), false); // disabled: ignored

    cn::scene::Mvp start = scene.mvp;
    // The start pose is the truth turned 5 degrees about a tilted axis; the solve must match the
    // truth to 1e-3 in every element.
    start.model = glm::rotate(truth, glm::radians(5.0f), glm::normalize(glm::vec3(1.0f, -0.5f, 0.3f)));
    const glm::mat4 solved = wn::detail::computeTransform(pins, scene.cube, start, std::vector<bool>(6, false));
    expectMatNear(solved, truth, 1e-3f);
}

} // namespace
