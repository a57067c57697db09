// Per-feature tests that filters turn into masks: visibility of the feature's face, whether it lies
// on the rendered object, a quantile threshold, a 2-D mask image and the reprojection error.
#pragma once

#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <opencv2/core/mat.hpp>

#include "wn/geo/FaceIdSet.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"

namespace tracking::pipeline {
class ProcessedGeo;
}

namespace tracking::features {

// Passes a face id that is among the visible faces.
struct VisibilityFeatureChecker {
    wn::geo::FaceIdSet const& visibleFaces;

    bool operator()(std::uint64_t faceId) const { return visibleFaces.contains(faceId); }
};

// Passes an image point over a face of the rendered object that is not one of the ignored faces.
struct OnObjectFeatureChecker {
    pipeline::ProcessedGeo const& processedGeo;

    bool operator()(glm::vec2 const& point) const;
};

// Passes a value at or below the threshold; NaN fails.
struct PropertyQuantileChecker {
    float threshold;

    bool operator()(float value) const { return value <= threshold; }
};

// Passes an image point on a zero pixel of the mask (a non-zero one when `inverted`; NaN counts as
// non-zero). Points outside the mask pass; an empty mask fails every point.
struct MaskFeatureChecker {
    cv::Mat_<float> const& mask;
    bool inverted;

    bool operator()(glm::vec2 const& point) const;
};

// Passes a surface point whose projection through `matrix` (model coordinates to homogeneous image
// pixels) lies closer than `maxError` to the image point. A surface point not on the geometry fails.
struct ErrorFeatureChecker {
    wn::geo::Geo const& geo;
    glm::mat4 matrix;
    float maxError;

    bool operator()(wn::geo::SurfacePoint const& surfacePoint, glm::vec2 const& imagePoint) const;
};

} // namespace tracking::features
