// What every product tracker's provider answers the tracker engine from the tracker's inputs: the host's
// 8-bit frame masks as the float masks the pipeline reads, the frames' image box, and the surface mask
// unless it is ignored.
#pragma once

#include <opencv2/core/mat.hpp>

#include "wn/Mask2DInputI.h"
#include "wn/TrackerCameraInputI.h"
#include "wn/geo/FaceIdSet.h"
#include "wn/math/AABBox.h"

namespace wn::detail {

// False, with both outputs untouched, when the frame has no mask; otherwise the mask as floats of the
// same values and its inversion flag.
bool loadFloatMask2D(Mask2DInputI const& input, int frame, cv::Mat_<float>& mask, bool& inverted);

// {0, 0, width, height} of the camera's frames.
math::AABBoxI imageFormatOf(TrackerCameraInputI const& camera);

// An empty set while the surface mask is ignored, otherwise the ignored faces.
geo::FaceIdSet const& ignorableFacesOf(bool ignoreSurfaceMask, geo::FaceIdSet const& ignoredFaces);

} // namespace wn::detail
