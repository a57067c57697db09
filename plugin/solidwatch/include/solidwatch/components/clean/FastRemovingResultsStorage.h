// The results storage of one clean-up edit: everything goes to the parameter-backed storage of the same
// effect except the removal of a frame range, which deletes the range's keyframes from every affected
// parameter in one host operation instead of parameter by parameter. Inside one panel command only.
#pragma once

#include "components/inputs/PFResultsStorage.h"
#include "corvane/wn/ResultsStorage.h"
#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"

#include <exception>
#include <memory>
#include <vector>

namespace solidwatch::components::clean {

class FastRemovingResultsStorage final : public corvane::wn::ResultsStorage {
public:
    // Finds the instance again for the host operation; fails, before anything is changed, when it can't.
    explicit FastRemovingResultsStorage(framework::effect::PFEffect& effect);

    std::vector<utils::Frame> trackframes() override { return storage_.trackframes(); }
    bool hasTrackframes() override { return storage_.hasTrackframes(); }
    corvane::wn::TrackframesRange trackframesRange() override { return storage_.trackframesRange(); }
    void setDefaultModelMat(const math::Mat4F& model) override { storage_.setDefaultModelMat(model); }
    math::Mat4F getDefaultModelMat() override { return storage_.getDefaultModelMat(); }
    void setModelMatAt(utils::Frame frame, const math::Mat4F& model) override { storage_.setModelMatAt(frame, model); }
    math::Mat4F modelMatAt(utils::Frame frame) override { return storage_.modelMatAt(frame); }
    corvane::wn::FocalLengthEstimationMode focalLengthMode() override { return storage_.focalLengthMode(); }
    void setCameraFocalLengthMode() override { storage_.setCameraFocalLengthMode(); }
    void setStaticFocalLengthMode(corvane::wn::PixelFocalLength focalLength) override
    {
        storage_.setStaticFocalLengthMode(focalLength);
    }
    void setZoomFocalLengthMode(corvane::wn::PixelFocalLength defaultFocalLength) override
    {
        storage_.setZoomFocalLengthMode(defaultFocalLength);
    }
    void setDefaultZoomFocalLength(corvane::wn::PixelFocalLength focalLength) override
    {
        storage_.setDefaultZoomFocalLength(focalLength);
    }
    corvane::wn::PixelFocalLength getDefaultZoomFocalLength() override { return storage_.getDefaultZoomFocalLength(); }
    void setZoomFocalLengthAt(utils::Frame frame, corvane::wn::PixelFocalLength focalLength) override
    {
        storage_.setZoomFocalLengthAt(frame, focalLength);
    }
    corvane::wn::PixelFocalLength zoomFocalLengthAt(utils::Frame frame) override
    {
        return storage_.zoomFocalLengthAt(frame);
    }
    void setStaticFocalLength(corvane::wn::PixelFocalLength focalLength) override
    {
        storage_.setStaticFocalLength(focalLength);
    }
    corvane::wn::PixelFocalLength staticFocalLength() override { return storage_.staticFocalLength(); }
    // One keyframe at a time, parameter by parameter.
    void removeTrackData(utils::Frame frame) override;
    // Every keyframe of the range parameters in from..to (both included), in one host operation; an
    // empty range still reaches the host, which then deletes nothing.
    void removeTrackData(utils::Frame from, utils::Frame to) override;

    // The core carries on when a removal it asked for fails (the callback can only log it), so the edit
    // raises the first such failure itself before it writes anything back. After a failure, later
    // removals change nothing.
    void rethrowRemovalFailure() const;

private:
    template <class Removal>
    void remove(Removal&& removal);


    framework::effect::PFEffect* effect_;
    ::components::inputs::PFResultsStorage storage_;
    std::shared_ptr<framework::effect::AEGPEffect> view_;
    std::exception_ptr removalFailure_;
};

} // namespace solidwatch::components::clean
