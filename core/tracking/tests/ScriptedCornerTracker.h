// A corner tracker for the feature-processing tests: records every call and answers from a script.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "tracking/corner_trackers/CornerTrackerI.h"

namespace trackingtest {

using tracking::frame_t;
using tracking::corners::Corners;
using tracking::corners::CornersAndProperties;

class ScriptedCornerTracker : public tracking::corners::CornerTrackerI {
public:
    struct DetectCall {
        frame_t frame;
        std::optional<Corners> existing;
        std::optional<tracking::corners::Roi> roi;
        std::optional<tracking::corners::Mask> mask;
    };
    struct TrackCall {
        frame_t from;
        frame_t to;
        Corners corners;
        std::optional<tracking::corners::PointList> predicted;
    };

    // What detect answers.
    CornersAndProperties detected;
    // What track answers for a call; by default every corner one pixel to the right, with quality,
    // flow error and distance 0.
    std::function<CornersAndProperties(TrackCall const&)> follow = [](TrackCall const& call) {
        CornersAndProperties moved;
        for (std::size_t i = 0; i < call.corners.size(); ++i) {
            moved.ids.push_back(call.corners.ids[i]);
            moved.points.push_back(call.corners.points[i] + glm::vec2(1.0f, 0.0f));
            moved.qualities.push_back(0.0f);
            moved.flowErrors.push_back(0.0f);
            moved.backtrackDistances.push_back(0.0f);
        }
        return moved;
    };

    // What flowWindowSide answers.
    int windowSide = 0;

    std::vector<DetectCall> detectCalls;
    std::vector<TrackCall> trackCalls;

    CornersAndProperties detect(frame_t frame, std::optional<Corners> const& existing,
                                std::optional<tracking::corners::Roi> const& roi,
                                std::optional<tracking::corners::Mask> const& mask) override
    {
        detectCalls.push_back({frame, existing, roi, mask});
        return detected;
    }

    int flowWindowSide(tracking::corners::Roi const&) const override { return windowSide; }

    CornersAndProperties track(frame_t from, frame_t to, Corners const& corners,
                               std::optional<tracking::corners::PointList> const& predicted) override
    {
        trackCalls.push_back({from, to, corners, predicted});
        return follow(trackCalls.back());
    }
};

// One corner as detection would report it.
inline void addCorner(CornersAndProperties& corners, int id, glm::vec2 point, float quality = 0.5f)
{
    corners.ids.push_back(id);
    corners.points.push_back(point);
    corners.qualities.push_back(quality);
    corners.flowErrors.push_back(0.0f);
    corners.backtrackDistances.push_back(0.0f);
}

} // namespace trackingtest
