// The corner tracker decorator that removes corners lying in the user's 2-D mask of the frame.
#pragma once

#include <memory>
#include <optional>

#include <opencv2/core/mat.hpp>

#include "tracking/Mask2DInputI.h"
#include "tracking/corner_trackers/CornerTrackerI.h"

namespace tracking::corners {

class Mask2dFilter : public CornerTrackerI {
public:
    // The mask input is not owned and must outlive the filter.
    Mask2dFilter(Mask2DInputI& maskInput, std::shared_ptr<CornerTrackerI> tracker);

    CornersAndProperties detect(frame_t frame, std::optional<Corners> const& existing, std::optional<Roi> const& roi,
                                std::optional<Mask> const& mask) override;
    int flowWindowSide(Roi const& region) const override;
    CornersAndProperties track(frame_t from, frame_t to, Corners const& corners,
                               std::optional<PointList> const& predicted) override;

    // The corners outside the frame's mask. A frame's mask is loaded once and held until another
    // frame is asked for; a frame without mask keeps every corner and the held mask.
    CornersAndProperties filter(frame_t frame, CornersAndProperties&& corners);

private:
    Mask2DInputI* maskInput;
    std::shared_ptr<CornerTrackerI> tracker;
    cv::Mat_<float> mask;
    bool inverted = false;
    std::optional<frame_t> maskFrame;
};

} // namespace tracking::corners
