// Splitting helper correspondences into parallel lists.
#include "solvers/Helper.h"

#include "wn/geo/Geo.h"

namespace solvers {

// Appends to the three lists rather than replacing them, so entry h of each describes the same
// helper only if the lists started equally long.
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

// pairs starts empty. Each helper whose surface point resolves to a position on geo adds one pair
// and appends its weight. Unresolved helpers are skipped in both lists, so pairs[i] stays matched
// with the i-th appended weight.
void decomposeHelpers(const wn::geo::Geo& geo, const std::vector<Helper>& helpers,
                      std::vector<cn::pnp::PointPair>& pairs, std::vector<double>& weights)
{
    std::vector<wn::geo::SurfacePoint> surfacePoints;
    std::vector<glm::vec2> imagePoints;
    std::vector<double> helperWeights;
    decomposeHelpers(helpers, surfacePoints, imagePoints, helperWeights);

    pairs.clear();
    for (std::size_t h = 0; h < helpers.size(); ++h) {
        glm::vec3 position;
        if (!wn::geo::getSurfacePoint(geo, surfacePoints[h], position))
            continue;
        pairs.push_back({imagePoints[h], position});
        weights.push_back(helperWeights[h]);
    }
}

} // namespace solvers
