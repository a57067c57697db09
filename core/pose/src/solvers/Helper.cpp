// Splitting helper correspondences into parallel lists.
#include "solvers/Helper.h"

namespace solvers {

void decomposeHelpers(const std::vector<Helper>& helpers, std::vector<wn::geo::SurfacePoint>& surfacePoints,
                      std::vector<glm::vec2>& imagePoints, std::vector<double>& weights)
{
    surfacePoints.reserve(surfacePoints.size() + helpers.size());
    imagePoints.reserve(imagePoints.size() + helpers.size());
    weights.reserve(weights.size() + helpers.size());
    for (const Helper& helper : helpers) {
        surfacePoints.push_back(helper.surfacePoint);
        imagePoints.push_back(helper.imagePoint);
        weights.push_back(helper.weight);
    }
}

}  // namespace solvers
