// What a tracking run asks of its caller per frame (camera, geometry, helpers, keyframe poses) and
// what it hands back (poses, projections, quality). All calls come from the thread running the run.
#pragma once

#include <vector>

#include <glm/mat4x4.hpp>

#include "solvers/Helper.h"
#include "tracking/FrameRange.h"
#include "tracking/Mask2DInputI.h"
#include "tracking/PositionAndShape.h"
#include "wn/geo/Geo.h"

namespace tracking {

class ViewInputI : public Mask2DInputI {
public:
    // The camera's view matrix at the frame.
    virtual glm::mat4 viewAt(frame_t frame) const = 0;
    // The camera's projection at the frame; its element [0][0] is the focal length in pixels.
    virtual glm::mat4 projAt(frame_t frame) const = 0;
    // Extra weighted correspondences for solving `frame` from `previousFrame`; may be empty.
    virtual std::vector<solvers::Helper> loadHelpers(frame_t previousFrame, frame_t frame) const = 0;
    // The geometry at the frame (posed by the frame's bone transforms for a rigged scene). Valid until
    // the next call; callers copy what they keep.
    virtual wn::geo::Geo const& transformedGeoAt(frame_t frame) = 0;
};

class TrackingClientI {
public:
    virtual ~TrackingClientI() = default;

    // The known pose of a keyframe.
    virtual PositionAndShape initialPoseAt(frame_t frame) const = 0;
    // Asked before each step with the frame the step starts from; false ends the run.
    virtual bool shouldContinueTracking(frame_t frame) const = 0;
    // The solved pose of each tracked frame, in tracking order.
    virtual void onTrackedResultAt(frame_t frame, PositionAndShape const& result) = 0;
    // 0 for the start frame, the median reprojection error in pixels for every tracked frame.
    virtual void setQualityMetricAt(frame_t frame, float metric) = 0;
};

class ViewOutputI {
public:
    virtual ~ViewOutputI() = default;

    // The projection that belongs to the frame's solution.
    virtual void setTrackedProjAt(frame_t frame, glm::mat4 const& projection) = 0;
};

} // namespace tracking
