// The rigid tracker: the inputs of one clip, the keyframes on which the user fixed the pose, the
// pins, the results store with the focal-length mode, smoothing, the surface mask and the magic key.
// Operations check their preconditions and throw texts that callers match on; what is not checked
// (inputs, store, caches) throws through unchanged.
#pragma once

#include "cn/scene/Mvp.h"
#include "ot/tracking/SmoothingCoeffs.h"
#include "wn/CacheI.h"
#include "wn/Computation.h"
#include "wn/ProgressCallback.h"
#include "wn/FocalLengthMode.h"
#include "wn/GeoInputI.h"
#include "wn/ImageInputI.h"
#include "wn/MagicKey.h"
#include "wn/Mask2DInputI.h"
#include "wn/Pin.h"
#include "wn/SolidWatchResultsStorageI.h"
#include "wn/TrackerCameraInputI.h"
#include "wn/WarningsManager.h"
#include "wn/detail/AnimatedPinsStorage.h"
#include "wn/detail/GeoProcessor.h"
#include "wn/detail/TrackerCore.h"
#include "wn/geo/FaceIdSet.h"
#include "wn/geo/SurfacePoint.h"

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wn::detail {

// The keyframe, pin, focal-length, scale and surface-point operations it shares with the face tracker
// are TrackerOperations' own, over this tracker's members.
class SolidWatchImpl : private TrackedSubjectI, private TrackerOperations {
public:
    // The inputs must outlive the tracker. An empty store gives the tracker a default store of its
    // own; empty caches give it in-memory caches of 50 entries.
    SolidWatchImpl(GeoInputI const& geoInput, TrackerCameraInputI const& cameraInput, ImageInputI const& imageInput,
                   Mask2DInputI const& mask2DInput, std::shared_ptr<SolidWatchResultsStorageI> const& resultsStorage,
                   std::shared_ptr<CacheI<ByteVector>> const& detectionCache,
                   std::shared_ptr<CacheI<ByteVector>> const& edgeAdjustingCache);
    SolidWatchImpl(SolidWatchImpl const&) = delete;
    SolidWatchImpl& operator=(SolidWatchImpl const&) = delete;
    // Takes the other's state, inputs, store and caches; the magic key is bound to this tracker.
    SolidWatchImpl& operator=(SolidWatchImpl&& other);
    ~SolidWatchImpl() override;

    // The state text.
    std::string serialize();
    // Restores the state text into a tracker reset to its construction state. False for a text that
    // cannot be read: the tracker stays in its construction state and the store is reset.
    bool deserialize(std::string const& text);

    // Keyframes and model matrices. The second setKeyframe takes a 35-mm equivalent focal length, in
    // ZOOM_FOCAL_LENGTH mode only. removeTrackBetweenKeyframes clears the results strictly between the
    // keyframes around the frame, the frame included; removeTrackInDirection removes the keyframes and
    // results beyond the frame in one direction, the frame keeps its own; removeAllTrackDataAndKeyframes
    // keeps the pins and drops their data on keyframes. Model matrices handed in must be finite.
    using TrackerOperations::isKeyAt;
    using TrackerOperations::removeAllTrackDataAndKeyframes;
    using TrackerOperations::removeKeyframe;
    using TrackerOperations::removeTrackBetweenKeyframes;
    using TrackerOperations::removeTrackInDirection;
    using TrackerOperations::setKeyframe;
    using TrackerOperations::updateModelMat;
    std::vector<int> keyframes() const { return {keyframes_.begin(), keyframes_.end()}; }
    std::size_t keyframesCount() const { return keyframes_.size(); }
    void updateModelMatUnchecked(int frame, glm::mat4 const& model);
    glm::mat4 modelMat(int frame) const;
    using TrackerOperations::setDefaultModelMat;
    std::vector<int> trackframes() const;
    bool hasTrackframes() const;
    std::pair<int, int> trackframesRange() const;

    // Camera. mvpAt is the tracker's model, the camera's view and its inverse, and projectionMat.
    glm::mat4 viewMat(int frame) const;
    using TrackerOperations::mvpAt;
    using TrackerOperations::projectionMat;
    void setAutomaticFarAndNear(bool on) { automaticFarAndNear_ = on; }
    bool getAutomaticFarAndNear() const { return automaticFarAndNear_; }

    // Geometry: the input geometry times the scale.
    geo::Geo const& geo() const { return geoProcessor_.geo(); }
    std::vector<glm::vec3> geoVertices() const;
    std::pair<glm::vec3, glm::vec3> boundingBox() const { return geoProcessor_.bbox(); }
    using TrackerOperations::centerGeo;

    // Smoothing: fields 0 to 3 of the record, any finite value (the state text holds no other).
    void setSmoothingDepthCoeff(float value);
    float getSmoothingDepthCoeff() const { return smoothing_.depth; }
    void setSmoothingXYTranslationsCoeff(float value);
    float getSmoothingXYTranslationsCoeff() const { return smoothing_.xyTranslations; }
    void setSmoothingRotationsCoeff(float value);
    float getSmoothingRotationsCoeff() const { return smoothing_.rotations; }
    void setSmoothingFocalLengthCoeff(float value);
    float getSmoothingFocalLengthCoeff() const { return smoothing_.focalLength; }
    ot::tracking::SmoothingCoeffs const& smoothingCoeffs() const { return smoothing_; }

    // Surface mask: faces that tracking ignores unless the mask itself is ignored.
    geo::FaceIdSet const& ignoredFaces() const { return ignoredFaces_; }
    std::size_t ignoredFacesCount() const { return ignoredFaces_.size(); }
    void setIgnoredFaces(geo::FaceIdSet faces) { ignoredFaces_ = std::move(faces); }
    void addIgnoredFaces(geo::FaceIdSet const& faces) { ignoredFaces_.add(faces); }
    void removeFacesFromIgnored(geo::FaceIdSet const& faces) { ignoredFaces_.remove(faces); }
    void clearSurfaceMask() { ignoredFaces_.clear(); }
    bool ignoreSurfaceMask() const { return ignoreSurfaceMask_; }
    void setIgnoreSurfaceMask(bool on) { ignoreSurfaceMask_ = on; }

    // Pins. Indices run from 0 to pinsCount() - 1 on every frame. pin and getPin are empty for an
    // index out of range or a surface point the geometry does not have. addPin pins the surface point
    // under the position; a frame that is not a keyframe becomes one with the pose it shows; empty,
    // with nothing changed, when the ray misses.
    std::size_t pinsCount() const { return pins_.pinsCount(); }
    using TrackerOperations::pin;
    std::optional<Pin> getPin(int frame, std::size_t i, cn::scene::Mvp const& mvp, geo::Geo const& geometry) const;
    using TrackerOperations::addPin;
    using TrackerOperations::fixatePins;
    using TrackerOperations::getModelOrientedPointFromSurface;
    using TrackerOperations::getNormalBaseOrientedPointFromSurface;
    using TrackerOperations::getPointFromSurface;
    using TrackerOperations::getSurfacePoint;
    using TrackerOperations::movePin;
    using TrackerOperations::pinEnable;
    using TrackerOperations::projectedPins;
    using TrackerOperations::removePin;
    using TrackerOperations::springPinsBack;
    using TrackerOperations::togglePins;
    void removePins() { pins_.removePins(); }
    void updateImgPoses(int keyframe);
    // Poses the keyframe so that its enabled pins land on their image positions; with 4 pins or more
    // and `estimateFocalLength`, the focal length of the mode too.
    void solveForCurrentPins(int keyframe, bool estimateFocalLength);
    // Re-poses every tracked frame (`frame` only when `includeFrame`) so that, with the static focal
    // length `newFocalLength`, pins and geometry appear where they did with `oldFocalLength`.
    void recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame, int frame);

    // Focal length and scale. setFocalLengthMode changes nothing for values outside the three modes;
    // getFocalLength is the mode's focal length at the frame, in pixels; trackFocalLength tells whether
    // runs estimate the focal length: only in ZOOM_FOCAL_LENGTH mode, once asked to. setScale grows the
    // geometry around its own origin and keeps the poses; setScaleWithReposition moves every tracked
    // pose along its camera ray so that each frame looks as before.
    FocalLengthMode focalLengthMode() const { return resultsStorage_->focalLengthMode(); }
    using TrackerOperations::getFocalLength;
    using TrackerOperations::setDefaultZoomFocalLength;
    using TrackerOperations::setFocalLengthMode;
    using TrackerOperations::setStaticFocalLength;
    using TrackerOperations::setTrackFocalLength;
    using TrackerOperations::setZoomFocalLength;
    using TrackerOperations::trackFocalLength;
    void setZoomFocalLengthUnchecked(int frame, float focalLength);
    float getScale() const { return geoProcessor_.getScale(); }
    using TrackerOperations::setScale;
    using TrackerOperations::setScaleWithReposition;

    // Tracking and refinement, from the frames or from the analysis file when one is given. True
    // when a run took place and went through; the frames written before a stop or an exception stay.
    bool track(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile,
               TrackerProgressCallback const& callback);
    bool trackFrame(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile);
    bool refine(int frame, std::optional<boost::filesystem::path> const& analysisFile,
                RefineProgressCallback const& callback);
    bool refineAll(std::optional<boost::filesystem::path> const& analysisFile, RefineProgressCallback const& callback);
    // The same as jobs that run nothing until their first resume; they refer to this tracker, which
    // must outlive them.
    std::shared_ptr<wn::TrackerComputation> trackAsync(int frame, bool forward,
                                                       std::optional<boost::filesystem::path> const& analysisFile);
    std::shared_ptr<wn::RefineComputation> refineAsync(int frame,
                                                       std::optional<boost::filesystem::path> const& analysisFile);
    std::shared_ptr<wn::RefineComputation> refineAllAsync(std::optional<boost::filesystem::path> const& analysisFile);

    // Others.
    bool backFaceCulling() const { return backFaceCulling_; }
    std::vector<bool> fixedDofs() const { return fixedDofs_; }
    WarningsManager& warningsManager() { return warnings_; }
    MagicKey const& magicKey() const { return magicKey_; }
    GeoInputI const& geoInput() const { return geoProcessor_.input(); }
    TrackerCameraInputI const& cameraInput() const { return *cameraInput_; }
    ImageInputI const& imageInput() const { return *imageInput_; }
    Mask2DInputI const& mask2DInput() const { return *mask2DInput_; }

private:
    template <class Archive>
    friend void serialize(Archive& archive, SolidWatchImpl& tracker, unsigned version);
    // The persistent members under the names the state-text routine reads and writes.
    struct StateFields;

    // The subject is the input geometry times the scale, the same on every frame.
    geo::Geo const& subjectGeoAt(int /*frame*/) const override { return geo(); }
    std::pair<glm::vec3, glm::vec3> subjectBoxAt(int /*frame*/) const override { return boundingBox(); }
    float subjectScale() const override { return getScale(); }
    void setSubjectScale(float scale) override { geoProcessor_.setScale(scale); }
    bool subjectFitsScale(float scale) const override { return geoProcessor_.fitsScale(scale); }

    // The members the shared operations work on.
    TrackerCheckTable const& checkTable() const override;
    TrackedSubjectI& subject() override { return *this; }
    TrackedSubjectI const& subject() const override { return *this; }
    TrackerCameraInputI const& camera() const override { return *cameraInput_; }
    SolidWatchResultsStorageI& store() override { return *resultsStorage_; }
    SolidWatchResultsStorageI const& store() const override { return *resultsStorage_; }
    std::set<int>& keyframeSet() override { return keyframes_; }
    std::set<int> const& keyframeSet() const override { return keyframes_; }
    AnimatedPinsStorage& pinStorage() override { return pins_; }
    AnimatedPinsStorage const& pinStorage() const override { return pins_; }
    std::optional<bool>& trackFocalLengthSetting() override { return trackFocalLength_; }
    std::optional<bool> const& trackFocalLengthSetting() const override { return trackFocalLength_; }
    bool cullsBackFaces() const override { return backFaceCulling_; }
    bool fitsNearAndFar() const override { return automaticFarAndNear_; }

    // A new magic key over a provider bound to this tracker.
    void rebuildMagicKey();
    // Back to the construction state over the same inputs, store and caches.
    void resetToNew();

    // In the order of construction; the state text keeps some of them (see serialize).
    GeoProcessor geoProcessor_;
    TrackerCameraInputI const* cameraInput_;
    Mask2DInputI const* mask2DInput_;
    WarningsManager warnings_;
    std::set<int> keyframes_;
    AnimatedPinsStorage pins_;
    std::shared_ptr<SolidWatchResultsStorageI> resultsStorage_;
    ImageInputI const* imageInput_;
    std::shared_ptr<CacheI<ByteVector>> detectionCache_;
    std::shared_ptr<CacheI<ByteVector>> edgeAdjustingCache_;
    MagicKey magicKey_;
    std::optional<bool> trackFocalLength_;
    bool backFaceCulling_ = true;
    ot::tracking::SmoothingCoeffs smoothing_;
    std::vector<bool> fixedDofs_ = std::vector<bool>(6, false);
    geo::FaceIdSet ignoredFaces_;
    bool ignoreSurfaceMask_ = false;
    bool automaticFarAndNear_ = false;
};

} // namespace wn::detail
