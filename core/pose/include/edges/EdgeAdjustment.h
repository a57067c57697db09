// Edge-based pose refinement: moves a model so that its projected contour edges fall on strong
// image gradients.
#pragma once

#include <vector>

#include <glm/mat4x4.hpp>
#include <opencv2/core/mat.hpp>

#include "cn/scene/Mvp.h"
#include "edges/KeyFrameData.h"
#include "edges/PositionTest.h"
#include "edges/detail/Mesh.h"
#include "wn/utils/ProgressCallback.h"

namespace edges {

// Refines the model matrix of `mvp` (its model, view and projection are read) against `image` (one
// float channel). `mask` (empty, or 8 bits of the image's size) excludes the samples on its non-zero
// pixels; `keyFrames` (may be empty) add remembered edge points; `positionTest` (may be null) limits
// the poses searched. The search runs at least `minSeconds` (and until it stalls) and at most
// `maxSeconds`. Returns the refined model matrix, or the given one when the mesh projects far
// outside the image or the refined pose does not score higher. A mesh that projects beside the
// image, within two image sizes of it, leaves an empty crop and raises OpenCV's error.
glm::mat4 edjustModel(detail::Mesh const& mesh, cn::scene::Mvp const& mvp, cv::Mat const& image, cv::Mat const& mask,
                      std::vector<KeyFrameData> const& keyFrames, wn::utils::ProgressCallback const& progress,
                      PositionTest const* positionTest, double minSeconds, double maxSeconds);

} // namespace edges
