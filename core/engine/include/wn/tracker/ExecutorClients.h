// The two clients through which the tracking executor talks to a product tracker: a track writes
// every solved frame through the provider at once, once it is found finite (ResultChecks.h); each pass
// of a refinement fills a Track of its own, which the driver merges and checks afterwards.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>

#include "mw/model/FaceModelArgs.h"
#include "ot/tracking/ExecutorClient.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SceneHolder.h"
#include "wn/tracker/ProviderI.h"

namespace wn::tracker {

class ProgressCallback {
public:
    // True asks the run to stop.
    virtual bool setProgressAndCheckAbort(int frame) const = 0;
    virtual ~ProgressCallback() = default;
};

// The results of one refine pass; every list is indexed by frame − the lower frame of the run.
struct Track {
    // Outer index: transform (0 the model matrix, then the bones); inner index: frame.
    std::vector<std::vector<glm::mat4>> transforms;
    std::vector<float> focalLengths; // sized only when focal lengths are estimated
    std::vector<mw::model::FaceModelArgs> faceModelArgs; // sized only for face tracking
    std::vector<double> measures; // 0 at both keyframes
};

// Sizes the track for `frames` frames of the provider's layout.
void initialize(std::size_t frames, ProviderI const& provider, Track& track);

class ExecutorClientBase : public ot::tracking::ExecutorClient {
public:
    ExecutorClientBase(ProviderI& provider, int fromFrame, int toFrame, ProgressCallback const& callback);

    bool loadMaskAt(::tracking::frame_t frame, cv::Mat_<float>& mask, bool& inverted) override;
    glm::mat4 viewAt(::tracking::frame_t frame) const override;
    glm::mat4 projAt(::tracking::frame_t frame) const override;
    std::vector<solvers::Helper> loadHelpers(::tracking::frame_t previousFrame,
                                             ::tracking::frame_t frame) const override;
    ::tracking::PositionAndShape initialPoseAt(::tracking::frame_t frame) const override;
    bool shouldContinueTracking(::tracking::frame_t frame) const override;

protected:
    ProviderI& provider;
    int fromFrame;
    int toFrame;
    int lowerFrame;
    int higherFrame;
    ProgressCallback const& callback;
};

class TrackExecutorClient : public ExecutorClientBase {
public:
    using ExecutorClientBase::ExecutorClientBase;

    geo::Geo const& transformedGeoAt(::tracking::frame_t frame) override;
    void onTrackedResultAt(::tracking::frame_t frame, ::tracking::PositionAndShape const& pose) override;
    void setTrackedProjAt(::tracking::frame_t frame, glm::mat4 const& projection) override;
    void setQualityMetricAt(::tracking::frame_t, float) override {}
};

class RefineExecutorClient : public ExecutorClientBase {
public:
    // Sizes the track for the run's frames and fills in both ends, the keyframes.
    RefineExecutorClient(ProviderI& provider, Track& track, int fromFrame, int toFrame,
                         ProgressCallback const& callback);

    geo::Geo const& transformedGeoAt(::tracking::frame_t frame) override;
    void onTrackedResultAt(::tracking::frame_t frame, ::tracking::PositionAndShape const& pose) override;
    void setTrackedProjAt(::tracking::frame_t frame, glm::mat4 const& projection) override;
    void setQualityMetricAt(::tracking::frame_t frame, float metric) override;

private:
    std::size_t indexOf(int frame) const { return std::size_t(frame - lowerFrame); }
    void initializeInFrame(int keyframe);

    Track& track;
    // The provider's rigged scene, posed by this pass's own results.
    std::optional<geo::SceneHolder> scene;
    // The provider's face model, taken once for the pass: each snapshot holds a copy of the face.
    std::shared_ptr<mw::solver::SolverFaceModelI> faceModel;
    // The face geometry of `faceGeoFrame`.
    std::optional<geo::Geo> faceGeo;
    std::optional<int> faceGeoFrame;
};

} // namespace wn::tracker
