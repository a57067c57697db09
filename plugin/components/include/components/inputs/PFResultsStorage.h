// The core tracker's results storage over the parameters of one effect inside one host command: poses
// in the result streams and their default twins, focal lengths in the camera group's parameters
// (millimetres there, pixels for the core). It keeps nothing but the command's effect view.
#pragma once

#include "corvane/wn/ResultsStorage.h"
#include "framework/effect/PFEffect.h"

namespace components::inputs {

class PFResultsStorage final : public corvane::wn::ResultsStorage {
public:
    // Valid only inside the command of `effect`.
    explicit PFResultsStorage(framework::effect::PFEffect& effect) : effect_(&effect) {}

    std::vector<utils::Frame> trackframes() override;
    bool hasTrackframes() override;
    // The earliest first keyframe and the latest last keyframe of the six streams; a stream without
    // keyframes fails with the host's error.
    corvane::wn::TrackframesRange trackframesRange() override;
    void setDefaultModelMat(const math::Mat4F& model) override;
    math::Mat4F getDefaultModelMat() override;
    // One keyframe per stream, each set by itself (no batch).
    void setModelMatAt(utils::Frame frame, const math::Mat4F& model) override;
    math::Mat4F modelMatAt(utils::Frame frame) override;
    corvane::wn::FocalLengthEstimationMode focalLengthMode() override;
    // The lens mode is the user's choice in the camera group: the four setters are not implemented.
    void setCameraFocalLengthMode() override;
    void setStaticFocalLengthMode(corvane::wn::PixelFocalLength focalLength) override;
    void setZoomFocalLengthMode(corvane::wn::PixelFocalLength defaultFocalLength) override;
    void setDefaultZoomFocalLength(corvane::wn::PixelFocalLength focalLength) override;
    // The zoom parameter at composition time zero.
    corvane::wn::PixelFocalLength getDefaultZoomFocalLength() override;
    void setZoomFocalLengthAt(utils::Frame frame, corvane::wn::PixelFocalLength focalLength) override;
    corvane::wn::PixelFocalLength zoomFocalLengthAt(utils::Frame frame) override;
    void setStaticFocalLength(corvane::wn::PixelFocalLength focalLength) override;
    corvane::wn::PixelFocalLength staticFocalLength() override;
    // The zoom key (zoom lens only), the results, then the export streams, selecting the effect after
    // each of the last three.
    void removeTrackData(utils::Frame frame) override;
    void removeTrackData(utils::Frame from, utils::Frame to) override;

private:
    framework::effect::PFEffect* effect_;
};

} // namespace components::inputs
