// The rigid-geometry tracker of the core as the plug-in sees it: four interfaces (the read and write
// sides of any tracker and of the rigid tracker) and SolidWatchImpl, which implements them over one
// core tracker made from the plug-in's inputs and results storage.
#pragma once

#include "corvane/wn.h"
#include "corvane/wn/Computation.h"
#include "corvane/wn/CopiedResultsStorage.h"
#include "corvane/wn/FacesSet.h"
#include "corvane/wn/Geo.h"
#include "corvane/wn/ResultsStorage.h"
#include "corvane/wn/TrackerInputs.h"
#include "corvane/wn/TrackerValues.h"
#include "corvane/wn/Values.h"
#include "corvane/wn/Vec3List.h"
#include "math/Mat4F.h"
#include "math/Vec.h"
#include "path/Path.h"
#include "utils/Frame.h"
#include "utils/Lifetime.h"
#include "utils/Scale.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace corvane::wn {

// The read side of any tracker.
class Tracker {
public:
    virtual ~Tracker() = default;

    virtual FocalLengthEstimationMode focaLengthEstimationMode() = 0;
    virtual bool hasGeo() = 0;
    virtual bool ignoreSurfaceMask() = 0;
    virtual std::unordered_set<std::int32_t> ignoredFaces() = 0;
    virtual std::vector<utils::Frame> keyframes() = 0;
    virtual utils::Scale scale() = 0;
    virtual bool trackWithFocalLength() = 0;
    virtual std::vector<utils::Frame> trackframes() = 0;

    virtual PixelFocalLength focalLength(utils::Frame frame) = 0;
    // The geometry at the tracker's scale, owned by `lifetime`; the same for every frame.
    virtual std::optional<Geo> geo(const utils::Lifetime& lifetime, utils::Frame frame) = 0;
    // One normal per point of the unscaled input geometry.
    virtual std::optional<Vec3List> geoNormals(const utils::Lifetime& lifetime) = 0;
    // The points of the scaled geometry.
    virtual std::optional<Vec3List> geoVertices(const utils::Lifetime& lifetime) = 0;
    virtual std::optional<math::Mat4F> getModelBasePointFromSurface(utils::Frame frame, const SurfacePoint& point) = 0;
    virtual std::optional<math::Mat4F> getNormalBasePointFromSurface(utils::Frame frame, const SurfacePoint& point) = 0;
    virtual std::optional<math::Vec3F> getPointFromSurface(utils::Frame frame, const SurfacePoint& point) = 0;
    virtual std::optional<SurfacePoint> getSurfacePoint(utils::Frame frame, const math::Vec2F& imagePoint) = 0;
    virtual bool hasTrackframes() = 0;
    virtual std::uint64_t ignoredFacesCount() = 0;
    virtual math::Mat4F modelMat(utils::Frame frame) = 0;
    virtual std::vector<ProjectedPin> pins(utils::Frame frame) = 0;
    virtual std::uint64_t pinsCount() = 0;
    virtual math::Mat4F projectionMat(utils::Frame frame) = 0;
    virtual SolidWatchState serialize() = 0;
    virtual TrackframesRange trackframesRange() = 0;
    virtual math::Mat4F viewMat(utils::Frame frame) = 0;
};

// The changing side of any tracker.
class MutableTracker : public virtual Tracker {
public:
    virtual void setFocaLengthEstimationMode(FocalLengthEstimationMode mode) = 0;
    virtual void setIgnoreSurfaceMask(bool ignore) = 0;
    virtual void setScale(utils::Scale scale) = 0;
    virtual void setTrackWithFocalLength(bool track) = 0;

    virtual void addIgnoredFaces(const FacesSet& faces) = 0;
    // Whether a pin was added.
    virtual bool addPin(utils::Frame frame, const math::Vec2F& imagePoint) = 0;
    virtual void clearSurfaceMask() = 0;
    virtual void fixatePins(utils::Frame frame) = 0;
    virtual void movePin(utils::Frame frame, std::uint64_t index, const math::Vec2F& imagePoint) = 0;
    virtual void pinEnable(utils::Frame frame, std::uint64_t index, bool enabled) = 0;
    virtual void recalculateModelForNewFocalLength(PixelFocalLength oldFocalLength, PixelFocalLength newFocalLength,
                                                   bool includeFrame, utils::Frame frame) = 0;
    virtual void removeFacesFromIgnored(const FacesSet& faces) = 0;
    virtual void removeKeyframe(utils::Frame frame) = 0;
    virtual void removePin(std::uint64_t index) = 0;
    // Every pin, on every keyframe; keyframes, poses and results stay.
    virtual void removePins() = 0;
    virtual void setDefaultModelMat(const math::Mat4F& model) = 0;
    virtual void setIgnoredFaces(const FacesSet& faces) = 0;
    virtual void setKeyframe(utils::Frame frame, const math::Mat4F& model) = 0;
    virtual void setStaticFocalLength(PixelFocalLength focalLength) = 0;
    virtual void setZoomFocalLength(utils::Frame frame, PixelFocalLength focalLength) = 0;
    // Fits the keyframe's model (and, when asked, the focal length) to its enabled pins.
    virtual void solveForCurrentPins(utils::Frame keyframe, bool estimateFocalLength) = 0;
    virtual void springPinsBack(utils::Frame frame) = 0;
};

// The read side of the rigid tracker.
class SolidWatch : public virtual Tracker {
public:
    virtual float smoothingDepth() = 0;
    virtual float smoothingFocalLength() = 0;
    virtual float smoothingRotations() = 0;
    virtual float smoothingXYTranslations() = 0;

    // The unscaled input geometry.
    virtual std::optional<Geo> inputGeo() = 0;
    virtual Pin pin(utils::Frame frame, std::uint64_t index) = 0;
};

// The changing side of the rigid tracker.
class MutableSolidWatch : public virtual SolidWatch, public virtual MutableTracker {
public:
    using MutableTracker::setKeyframe;

    virtual void setSmoothingDepth(float value) = 0;
    virtual void setSmoothingFocalLength(float value) = 0;
    virtual void setSmoothingRotations(float value) = 0;
    virtual void setSmoothingXYTranslations(float value) = 0;

    virtual void centerModelMat(utils::Frame frame) = 0;
    // No state restores from the empty text.
    virtual DeserializeStatus deserialize(const std::optional<SolidWatchState>& state) = 0;
    virtual void removeAllTrackAndKeyframes() = 0;
    virtual void removeTrack(utils::Frame frame) = 0;
    virtual void removeTrack(utils::Frame frame, Direction direction) = 0;
    virtual void setDefaultZoomFocalLength(PixelFocalLength focalLength) = 0;
    virtual void setKeyframe(utils::Frame frame, const math::Mat4F& model, PixelFocalLength focalLength) = 0;
    virtual void setModelMat(utils::Frame frame, const math::Mat4F& model) = 0;
    virtual void togglePinsAll(utils::Frame frame) = 0;

    // Tracking and refinement read the clip's analysis file when one is given. A job starts on the
    // tracker's lifetime and runs nothing before its first resume.
    // Tracks the one frame next to `frame` in the direction; false when nothing was tracked.
    virtual bool trackFrame(utils::Frame frame, Direction direction, const std::optional<path::Path>& analysisFile) = 0;
    // Tracks from `frame` up to the next keyframe or the clip's end.
    virtual TrackerComputation trackAsync(utils::Frame frame, Direction direction,
                                          const std::optional<path::Path>& analysisFile) = 0;
    // Refines the track between the two keyframes around `frame`.
    virtual RefineComputation refineAsync(utils::Frame frame, const std::optional<path::Path>& analysisFile) = 0;
    // Refines every interval between neighbouring keyframes.
    virtual RefineComputation refineAllAsync(const std::optional<path::Path>& analysisFile) = 0;
};

// One core tracker over the plug-in's inputs, deleted when its lifetime terminates. Every operation
// that reaches the core checks the core's last error after the call (writing the focal-length mode,
// clearing the surface mask and the geometry copy excepted) and fails with "Resource has been already
// released." once the lifetime has ended.
class SolidWatchImpl final : public MutableSolidWatch {
public:
    SolidWatchImpl(std::shared_ptr<GeoInput> geoInput, std::shared_ptr<TrackerCameraInput> cameraInput,
                   const std::shared_ptr<ImageInput>& imageInput, const std::shared_ptr<Mask2DInput>& maskInput,
                   const std::shared_ptr<ResultsStorage>& resultsStorage, const utils::Lifetime& lifetime);
    // A tracker that reads and writes its results in the core-side copy.
    SolidWatchImpl(std::shared_ptr<GeoInput> geoInput, std::shared_ptr<TrackerCameraInput> cameraInput,
                   const std::shared_ptr<ImageInput>& imageInput, const std::shared_ptr<Mask2DInput>& maskInput,
                   const SolidWatchCopiedResultsStorage& copiedStorage, const utils::Lifetime& lifetime);

    const utils::Allocated<wn_SolidWatch*>& handle() const { return handle_; }
    const utils::Lifetime& lifetime() const { return lifetime_; }

    FocalLengthEstimationMode focaLengthEstimationMode() override;
    void setFocaLengthEstimationMode(FocalLengthEstimationMode mode) override;
    bool hasGeo() override;
    bool ignoreSurfaceMask() override;
    void setIgnoreSurfaceMask(bool ignore) override;
    std::unordered_set<std::int32_t> ignoredFaces() override;
    std::vector<utils::Frame> keyframes() override;
    utils::Scale scale() override;
    void setScale(utils::Scale scale) override;
    bool trackWithFocalLength() override;
    void setTrackWithFocalLength(bool track) override;
    std::vector<utils::Frame> trackframes() override;
    float smoothingDepth() override;
    void setSmoothingDepth(float value) override;
    float smoothingFocalLength() override;
    void setSmoothingFocalLength(float value) override;
    float smoothingRotations() override;
    void setSmoothingRotations(float value) override;
    float smoothingXYTranslations() override;
    void setSmoothingXYTranslations(float value) override;

    PixelFocalLength focalLength(utils::Frame frame) override;
    std::optional<Geo> geo(const utils::Lifetime& lifetime, utils::Frame frame) override;
    std::optional<Vec3List> geoNormals(const utils::Lifetime& lifetime) override;
    std::optional<Vec3List> geoVertices(const utils::Lifetime& lifetime) override;
    std::optional<Geo> inputGeo() override;
    std::optional<math::Mat4F> getModelBasePointFromSurface(utils::Frame frame, const SurfacePoint& point) override;
    std::optional<math::Mat4F> getNormalBasePointFromSurface(utils::Frame frame, const SurfacePoint& point) override;
    std::optional<math::Vec3F> getPointFromSurface(utils::Frame frame, const SurfacePoint& point) override;
    std::optional<SurfacePoint> getSurfacePoint(utils::Frame frame, const math::Vec2F& imagePoint) override;
    bool hasTrackframes() override;
    std::uint64_t ignoredFacesCount() override;
    math::Mat4F modelMat(utils::Frame frame) override;
    Pin pin(utils::Frame frame, std::uint64_t index) override;
    std::vector<ProjectedPin> pins(utils::Frame frame) override;
    std::uint64_t pinsCount() override;
    math::Mat4F projectionMat(utils::Frame frame) override;
    SolidWatchState serialize() override;
    TrackframesRange trackframesRange() override;
    math::Mat4F viewMat(utils::Frame frame) override;

    void addIgnoredFaces(const FacesSet& faces) override;
    bool addPin(utils::Frame frame, const math::Vec2F& imagePoint) override;
    void centerModelMat(utils::Frame frame) override;
    void clearSurfaceMask() override;
    DeserializeStatus deserialize(const std::optional<SolidWatchState>& state) override;
    void fixatePins(utils::Frame frame) override;
    void movePin(utils::Frame frame, std::uint64_t index, const math::Vec2F& imagePoint) override;
    void pinEnable(utils::Frame frame, std::uint64_t index, bool enabled) override;
    void recalculateModelForNewFocalLength(PixelFocalLength oldFocalLength, PixelFocalLength newFocalLength,
                                           bool includeFrame, utils::Frame frame) override;
    void removeAllTrackAndKeyframes() override;
    void removeFacesFromIgnored(const FacesSet& faces) override;
    void removeKeyframe(utils::Frame frame) override;
    void removePin(std::uint64_t index) override;
    void removePins() override;
    void removeTrack(utils::Frame frame) override;
    void removeTrack(utils::Frame frame, Direction direction) override;
    void setDefaultModelMat(const math::Mat4F& model) override;
    void setDefaultZoomFocalLength(PixelFocalLength focalLength) override;
    void setIgnoredFaces(const FacesSet& faces) override;
    void setKeyframe(utils::Frame frame, const math::Mat4F& model) override;
    // The focal length in pixels; the core takes millimetres of a frame 36 mm wide.
    void setKeyframe(utils::Frame frame, const math::Mat4F& model, PixelFocalLength focalLength) override;
    void setModelMat(utils::Frame frame, const math::Mat4F& model) override;
    void setStaticFocalLength(PixelFocalLength focalLength) override;
    void setZoomFocalLength(utils::Frame frame, PixelFocalLength focalLength) override;
    void solveForCurrentPins(utils::Frame keyframe, bool estimateFocalLength) override;
    void springPinsBack(utils::Frame frame) override;
    void togglePinsAll(utils::Frame frame) override;

    bool trackFrame(utils::Frame frame, Direction direction, const std::optional<path::Path>& analysisFile) override;
    // The jobs belong to the tracker's lifetime and are deleted before the tracker.
    TrackerComputation trackAsync(utils::Frame frame, Direction direction,
                                  const std::optional<path::Path>& analysisFile) override;
    RefineComputation refineAsync(utils::Frame frame, const std::optional<path::Path>& analysisFile) override;
    RefineComputation refineAllAsync(const std::optional<path::Path>& analysisFile) override;

private:
    wn_SolidWatch* impl() const { return handle_.resource(); }

    std::shared_ptr<GeoInput> geoInput_;
    std::shared_ptr<TrackerCameraInput> cameraInput_;
    utils::Lifetime lifetime_;
    utils::Allocated<wn_SolidWatch*> handle_;
};

// Every frame from the first to the last tracked one, ascending; empty without tracked frames.
std::vector<utils::Frame> trackframesRangeList(Tracker& tracker);

} // namespace corvane::wn
