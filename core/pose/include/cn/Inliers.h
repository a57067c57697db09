// The reprojection inlier test of rigid pose solving and its frame-size dependent threshold.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/mat4x4.hpp>

#include "cn/pnp/PointPair.h"

namespace cn {

// max(2, sqrt(width * height / 100000)) pixels: the inlier threshold for a frame of that size.
float computeMaxPnPErr(std::size_t width, std::size_t height);

// Replaces inliers by the ascending indices of the pairs whose model point, projected by matrix
// (projection x view x model), lies within maxError of its image point (inclusive, in single
// precision). A projection that is not a finite point is never an inlier.
void findInliers(const glm::mat4& matrix, float maxError, const std::vector<pnp::PointPair>& pairs,
                 std::vector<std::size_t>& inliers);

} // namespace cn
