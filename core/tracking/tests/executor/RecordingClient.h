// A tracking run's client for tests: records every call as "name frame" in order and answers from
// settable functions (by default: identity view, a 160 × 120 projection, the identity pose, no helpers,
// no mask, and always go on).
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "ot/tracking/ExecutorClient.h"
#include "wn/math/Projection.h"

namespace executortest {

using tracking::frame_t;
using tracking::PositionAndShape;

class RecordingClient : public ot::tracking::ExecutorClient {
public:
    // Mutable so that the const overrides can record too. Every override appends "name frame" here
    // before it answers, so the vector holds the whole call sequence in order, and framesOf and
    // callsWithout read it back.
    mutable std::vector<std::string> calls;

    std::function<glm::mat4(frame_t)> view = [](frame_t) { return glm::mat4(1.0f); };
    // The default projection that projAt returns whenever a test leaves this function unchanged.
    std::function<glm::mat4(frame_t)> projection = [](frame_t) {
        return wn::math::projMat(1.0f, 160.0f, 120.0f, 1.0f, 0.1f, 100.0f);
    };
    std::function<PositionAndShape(frame_t)> initialPose = [](frame_t) { return PositionAndShape{}; };
    std::function<std::vector<solvers::Helper>(frame_t, frame_t)> helpers = [](frame_t, frame_t) {
        return std::vector<solvers::Helper>{};
    };
    std::function<bool(frame_t)> goOn = [](frame_t) { return true; };
    // Returned by reference from transformedGeoAt, so a test must assign the geometry before the
    // run asks for it.
    wn::geo::Geo geometry;

    // Keyed by frame: a second result for the same frame overwrites the first, so only the last
    // one per frame is kept; the same holds for the two maps below.
    std::map<frame_t, PositionAndShape> tracked;
    std::map<frame_t, glm::mat4> trackedProjections;
    std::map<frame_t, float> metrics;

    // Never fills the mask and always reports that there is none.
    bool loadMaskAt(frame_t frame, cv::Mat_<float>&, bool&) override
    {
        record("loadMaskAt", frame);
        return false;
    }
    glm::mat4 viewAt(frame_t frame) const override
    {
        record("viewAt", frame);
        return view(frame);
    }
    glm::mat4 projAt(frame_t frame) const override
    {
        record("projAt", frame);
        return projection(frame);
    }
    std::vector<solvers::Helper> loadHelpers(frame_t previousFrame, frame_t frame) const override
    {
        // Only the current frame is recorded; previousFrame reaches the helpers function but not
        // the call log.
        record("loadHelpers", frame);
        return helpers(previousFrame, frame);
    }
    wn::geo::Geo const& transformedGeoAt(frame_t frame) override
    {
        record("transformedGeoAt", frame);
        return geometry;
    }
    PositionAndShape initialPoseAt(frame_t frame) const override
    {
        record("initialPoseAt", frame);
        return initialPose(frame);
    }
    bool shouldContinueTracking(frame_t frame) const override
    {
        record("shouldContinueTracking", frame);
        return goOn(frame);
    }
    void onTrackedResultAt(frame_t frame, PositionAndShape const& result) override
    {
        record("onTrackedResultAt", frame);
        tracked[frame] = result;
    }
    void setQualityMetricAt(frame_t frame, float metric) override
    {
        record("setQualityMetricAt", frame);
        metrics[frame] = metric;
    }
    void setTrackedProjAt(frame_t frame, glm::mat4 const& projection) override
    {
        record("setTrackedProjAt", frame);
        trackedProjections[frame] = projection;
    }

    // The format is the name, one space, then the decimal frame, for example "viewAt -3"; framesOf
    // and callsWithout both rely on exactly this layout.
    void record(std::string const& name, frame_t frame) const { calls.push_back(name + " " + std::to_string(frame)); }

    // The frames of the calls of one name, in call order.
    std::vector<frame_t> framesOf(std::string const& name) const
    {
        std::vector<frame_t> frames;
        for (std::string const& call : calls) {
            // The trailing space keeps a longer name that merely starts with the given one from
            // matching; std::stoi also reads a negative frame back.
            if (call.starts_with(name + " ")) {
                frames.push_back(std::stoi(call.substr(name.size() + 1)));
            }
        }
        return frames;
    }

    // The calls without those of the given names.
    std::vector<std::string> callsWithout(std::vector<std::string> const& names) const
    {
        std::vector<std::string> kept;
        for (std::string const& call : calls) {
            // The name is the text before the first space, which works because no recorded name
            // contains a space.
            const std::string name = call.substr(0, call.find(' '));
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                kept.push_back(call);
            }
        }
        return kept;
    }
};

} // namespace executortest
