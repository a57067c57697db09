// The quality metric of a solved frame: a median reprojection error that carries the error
// accumulated along the detections behind its features.
#pragma once

#include <map>

#include <glm/mat4x4.hpp>

#include "tracking/FrameRange.h"
#include "tracking/features/FeatureSettings.h"
#include "tracking/features/Storage.h"
#include "wn/geo/Geo.h"

namespace tracking::features {

// The middle (count / 2 in ascending order) of the errors of the enabled inliers at `frame` born at
// an end of the range, or of all enabled inliers when fewer than 5 such are there. An error is the
// distance between the feature and its surface point projected by `matrix` (model coordinates to
// homogeneous pixels), plus the metric of the feature's first frame (0 when the map has none).
// Features whose surface point is not on the geometry are skipped; with fewer than 5 errors the
// result is the settings' errorThreshold.
float computeMedianReprErr(OneViewStorage const& storage, wn::geo::Geo const& geo,
                           std::map<frame_t, float> const& metrics, frame_t frame, FeatureSettings const& settings,
                           glm::mat4 const& matrix);

} // namespace tracking::features
