// What solves a frame of a tracking run: from the features of the new frame and the last poses, the
// new frame's pose, its projection and which features agree with it.
#pragma once

#include <functional>
#include <tuple>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "ot/tracking/ExecutorClient.h"
#include "tracking/PositionAndShape.h"
#include "wn/geo/SurfacePoint.h"

namespace tracking::pipeline {

// (client, previous frame, frame, previous poses, previous projections (both oldest first, one or
// two), surface points, image points (one per feature)) → (pose, projection, one inlier flag per
// feature).
using SolutionCalculator = std::function<std::tuple<PositionAndShape, glm::mat4, std::vector<bool>>(
    ot::tracking::ExecutorClient& client, frame_t previousFrame, frame_t frame,
    std::vector<PositionAndShape> const& previousPoses, std::vector<glm::mat4> const& previousProjections,
    std::vector<wn::geo::SurfacePoint> const& surfacePoints, std::vector<glm::vec2> const& imagePoints)>;

} // namespace tracking::pipeline
