// Where a core tracker keeps its per-frame results on the plug-in side, and the C callback table the
// core reads and writes them through.
#pragma once

#include "corvane/wn.h"
#include "corvane/wn/TrackerValues.h"
#include "corvane/wn/Values.h"
#include "math/Mat4F.h"
#include "utils/Frame.h"
#include "utils/Lifetime.h"

#include <memory>
#include <vector>

namespace corvane::wn {

class ResultsStorage {
public:
    virtual ~ResultsStorage() = default;

    // The frames holding a tracked result.
    virtual std::vector<utils::Frame> trackframes() = 0;
    virtual bool hasTrackframes() = 0;
    virtual TrackframesRange trackframesRange() = 0;
    virtual void setDefaultModelMat(const math::Mat4F& model) = 0;
    // The pose used where no frame is tracked.
    virtual math::Mat4F getDefaultModelMat() = 0;
    virtual void setModelMatAt(utils::Frame frame, const math::Mat4F& model) = 0;
    virtual math::Mat4F modelMatAt(utils::Frame frame) = 0;
    virtual FocalLengthEstimationMode focalLengthMode() = 0;
    virtual void setCameraFocalLengthMode() = 0;
    virtual void setStaticFocalLengthMode(PixelFocalLength focalLength) = 0;
    virtual void setZoomFocalLengthMode(PixelFocalLength defaultFocalLength) = 0;
    virtual void setDefaultZoomFocalLength(PixelFocalLength focalLength) = 0;
    virtual PixelFocalLength getDefaultZoomFocalLength() = 0;
    virtual void setZoomFocalLengthAt(utils::Frame frame, PixelFocalLength focalLength) = 0;
    virtual PixelFocalLength zoomFocalLengthAt(utils::Frame frame) = 0;
    virtual void setStaticFocalLength(PixelFocalLength focalLength) = 0;
    virtual PixelFocalLength staticFocalLength() = 0;
    virtual void removeTrackData(utils::Frame frame) = 0;
    // Both ends included; the core passes Frame::MIN or Frame::MAX as an open end.
    virtual void removeTrackData(utils::Frame from, utils::Frame to) = 0;
};

// The storage's callback table, never null; it and the reference keeping the storage alive last until
// `lifetime` terminates, which frees the table first.
wn_SolidWatchResultsStorage* toWnResultsStorage(const std::shared_ptr<ResultsStorage>& storage,
                                                const utils::Lifetime& lifetime);

} // namespace corvane::wn
