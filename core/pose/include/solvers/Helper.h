// Helper correspondences: extra image positions of surface points, held by soft bands rather than
// plain reprojection (see lm::HelpersLoss), and their split into the lists the pose solvers take.
#pragma once

#include "cn/pnp/PointPair.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/vec2.hpp>

#include <vector>

namespace solvers {

struct Helper {
    glm::vec2 imagePoint{0.0f};
    wn::geo::SurfacePoint surfacePoint;
    double weight = 0.0; // the helper's band half-width in lm::HelpersLoss
};

// Appends each helper's surface point, image point and weight to the three lists, in helper order;
// what the lists held stays in front.
void decomposeHelpers(const std::vector<Helper>& helpers, std::vector<wn::geo::SurfacePoint>& surfacePoints,
                      std::vector<glm::vec2>& imagePoints, std::vector<double>& weights);

// Replaces pairs by one pair per helper whose surface point lies on the geometry (image point, posed
// 3-D position), in helper order, and appends the weights of exactly those helpers to weights. A
// helper whose surface point is not on the geometry gives neither, so the two stay aligned.
void decomposeHelpers(const wn::geo::Geo& geo, const std::vector<Helper>& helpers,
                      std::vector<cn::pnp::PointPair>& pairs, std::vector<double>& weights);

} // namespace solvers
