#include "solvers/Helper.h"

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
    EXPECT_EQ(surfacePoints[0], held);
    EXPECT_EQ(surfacePoints[1], helpers[0].surfacePoint);
    EXPECT_EQ(surfacePoints[2], helpers[1].surfacePoint);
    EXPECT_EQ(imagePoints, (std::vector<glm::vec2>{{5, 5}, {1, 2}, {4, 6}}));
    EXPECT_EQ(weights, (std::vector<double>{0.5, 3.0, 8.0}));
}

}  // namespace
