/*
 * Tests both forms of solvers::decomposeHelpers. The list form appends each helper's surface
 * point, image point and weight to three parallel lists after whatever they already held. The
 * geometry form resolves each helper's surface point to an object point on a Geo and replaces a
 * list of point pairs with the helpers that resolve. It appends only those helpers' weights, so
 * pairs and weights stay aligned.
 */
#include "solvers/Helper.h"

#include "wn/geo/Geo.h"
#include "wn/geo/MeshBuilder.h"

#include <gtest/gtest.h>

namespace {

TEST(DecomposeHelpers, AppendsEachHelperInOrderAfterWhatTheListsHeld)
{
    const wn::geo::SurfacePoint held{glm::vec3(1, 0, 0), glm::uvec3(9)};
    std::vector<wn::geo::SurfacePoint> surfacePoints{held};
    std::vector<glm::vec2> imagePoints{{5, 5}};
    std::vector<double> weights{0.5};

    const std::vector<solvers::Helper> helpers{
        {glm::vec2(1, 2), wn::geo::SurfacePoint{glm::vec3(0.2f, 0.3f, 0.5f), glm::uvec3(1, 2, 3)}, 3.0},
        {glm::vec2(4, 6), wn::geo::SurfacePoint{glm::vec3(1, 0, 0), glm::uvec3(7, 7, 7)}, 8.0}};
    solvers::decomposeHelpers(helpers, surfacePoints, imagePoints, weights);

    ASSERT_EQ(surfacePoints.size(), 3u);
    // Entries already in the lists stay in front, ahead of the appended helpers.
    EXPECT_EQ(surfacePoints[0], held);
    EXPECT_EQ(surfacePoints[1], helpers[0].surfacePoint);
    EXPECT_EQ(surfacePoints[2], helpers[1].surfacePoint);
    EXPECT_EQ(imagePoints, (std::vector<glm::vec2>{{5, 5}, {1, 2}, {4, 6}}));
    EXPECT_EQ(weights, (std::vector<double>{0.5, 3.0, 8.0}));
}

TEST(DecomposeHelpers, HelpersOffTheGeometryDropTheirPairAndTheirWeightTogether)
{
    wn::geo::MeshBuilder builder;
    builder.addPoint({0, 0, 0}).addPoint({2, 0, 0}).addPoint({0, 4, 0}).addPoint({0, 0, 8});
    const std::uint32_t face[] = {0, 1, 2};
    builder.addFace(std::begin(face), std::end(face));
    wn::geo::Geo geo;
    geo.addMesh(builder.mesh());

    const std::vector<solvers::Helper> helpers{
        {glm::vec2(1, 2), wn::geo::SurfacePoint{glm::vec3(0.5f, 0.25f, 0.25f), glm::uvec3(0, 1, 2)}, 3.0},
        {glm::vec2(9, 9), wn::geo::SurfacePoint{glm::vec3(1, 0, 0), glm::uvec3(0, 4, 1)}, 5.0}, // point 4 is missing
        {glm::vec2(4, 6), wn::geo::SurfacePoint{glm::vec3(0, 0, 1), glm::uvec3(1, 2, 3)}, 8.0}};
    std::vector<cn::pnp::PointPair> pairs(7); // replaced, not appended to
    std::vector<double> weights{0.5}; // appended to
    solvers::decomposeHelpers(geo, helpers, pairs, weights);

    // Two pairs remain: the second helper names point 4, but only points 0 to 3 were added. The
    // third helper is kept although (1,2,3) names no face built here.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].imagePoint, glm::vec2(1, 2));
    // Barycentric blend 0.5*(0,0,0) + 0.25*(2,0,0) + 0.25*(0,4,0) = (0.5,1,0).
    EXPECT_EQ(pairs[0].objectPoint, glm::vec3(0.5f, 1.0f, 0.0f));
    EXPECT_EQ(pairs[1].imagePoint, glm::vec2(4, 6));
    EXPECT_EQ(pairs[1].objectPoint, glm::vec3(0, 0, 8));
    // The dropped helper's weight 5.0 is absent, and the earlier 0.5 stays first.
    EXPECT_EQ(weights, (std::vector<double>{0.5, 3.0, 8.0}));
}

} // namespace
