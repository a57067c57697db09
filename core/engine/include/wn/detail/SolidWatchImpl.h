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

class SolidWatchImpl {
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
    ~SolidWatchImpl();

    // The state text.
    std::string serialize();
    // Restores the state text into a tracker reset to its construction state. False for a text that
    // cannot be read: the tracker stays in its construction state and the store is reset.
    bool deserialize(std::string const& text);

    // Keyframes and model matrices.
    bool isKeyAt(int frame) const { return keyframes_.count(frame) != 0; }
    std::vector<int> keyframes() const { return {keyframes_.begin(), keyframes_.end()}; }
    std::size_t keyframesCount() const { return keyframes_.size(); }
    void setKeyframe(int frame, glm::mat4 const& model);
    // `focalLength` is 35-mm equivalent; ZOOM_FOCAL_LENGTH mode only.
    void setKeyframe(int frame, glm::mat4 const& model, float focalLength);
    void updateModelMat(int keyframe, glm::mat4 const& model);
    void updateModelMatUnchecked(int frame, glm::mat4 const& model);
    glm::mat4 modelMat(int frame) const;
    void setDefaultModelMat(glm::mat4 const& model);
    void removeKeyframe(int keyframe);
    // Clears the results strictly between the keyframes around the frame, the frame included.
    void removeTrackBetweenKeyframes(int frame);
    // Removes the keyframes and results beyond the frame in one direction; the frame keeps its own.
    void removeTrackInDirection(int frame, bool forward);
    // Pins stay; their data on keyframes goes.
    void removeAllTrackDataAndKeyframes();
    std::vector<int> trackframes() const;
    bool hasTrackframes() const;
    std::pair<int, int> trackframesRange() const;

    // Camera.
    glm::mat4 viewMat(int frame) const;
    glm::mat4 projectionMat(int frame) const;
    // The tracker's Mvp at the frame: its model, the camera's view and its inverse, projectionMat.
    cn::scene::Mvp mvpAt(int frame) const;
    void setAutomaticFarAndNear(bool on) { automaticFarAndNear_ = on; }
    bool getAutomaticFarAndNear() const { return automaticFarAndNear_; }

    // Geometry: the input geometry times the scale.
    geo::Geo const& geo() const { return geoProcessor_.geo(); }
    std::vector<glm::vec3> geoVertices() const;
    std::pair<glm::vec3, glm::vec3> boundingBox() const { return geoProcessor_.bbox(); }
    void centerGeo(int keyframe);

    // Smoothing: fields 0 to 3 of the record, unchecked.
    void setSmoothingDepthCoeff(float value) { smoothing_.depth = value; }
    float getSmoothingDepthCoeff() const { return smoothing_.depth; }
    void setSmoothingXYTranslationsCoeff(float value) { smoothing_.xyTranslations = value; }
    float getSmoothingXYTranslationsCoeff() const { return smoothing_.xyTranslations; }
    void setSmoothingRotationsCoeff(float value) { smoothing_.rotations = value; }
    float getSmoothingRotationsCoeff() const { return smoothing_.rotations; }
    void setSmoothingFocalLengthCoeff(float value) { smoothing_.focalLength = value; }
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

    // Pins. Indices run from 0 to pinsCount() - 1 on every frame.
    std::size_t pinsCount() const { return pins_.pinsCount(); }
    // Empty for an index out of range or a surface point the geometry does not have.
    std::optional<Pin> pin(int frame, std::size_t i) const;
    std::optional<Pin> getPin(int frame, std::size_t i, cn::scene::Mvp const& mvp, geo::Geo const& geometry) const;
    // Pins the surface point under the position; a frame that is not a keyframe becomes one with the
    // pose it shows. Empty, with nothing changed, when the ray misses.
    std::optional<Pin> addPin(int frame, glm::vec2 const& position);
    std::optional<geo::SurfacePoint> getSurfacePoint(int frame, glm::vec2 const& position) const;
    void movePin(int keyframe, std::size_t i, glm::vec2 const& position);
    void pinEnable(int keyframe, std::size_t i, bool enabled);
    void togglePins(int keyframe);
    void togglePins(int keyframe, std::vector<std::uint64_t> const& indices);
    void removePin(std::size_t i);
    void removePins() { pins_.removePins(); }
    void springPinsBack(int keyframe);
    void fixatePins(int keyframe);
    void updateImgPoses(int keyframe);
    std::vector<ProjectedPin> projectedPins(int frame) const;
    std::optional<glm::vec3> getPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    std::optional<glm::mat4> getModelOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    std::optional<glm::mat4> getNormalBaseOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    // Poses the keyframe so that its enabled pins land on their image positions; with 4 pins or more
    // and `estimateFocalLength`, the focal length of the mode too.
    void solveForCurrentPins(int keyframe, bool estimateFocalLength);
    // Re-poses every tracked frame (`frame` only when `includeFrame`) so that, with the static focal
    // length `newFocalLength`, pins and geometry appear where they did with `oldFocalLength`.
    void recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame, int frame);

    // Focal length and scale.
    FocalLengthMode focalLengthMode() const;
    // Values outside the three modes change nothing.
    void setFocalLengthMode(FocalLengthMode mode);
    void setStaticFocalLength(float focalLength);
    void setDefaultZoomFocalLength(float focalLength);
    void setZoomFocalLength(int keyframe, float focalLength);
    void setZoomFocalLengthUnchecked(int frame, float focalLength);
    // The focal length of the mode at the frame, in pixels.
    float getFocalLength(int frame) const;
    void setTrackFocalLength(bool on);
    // Whether runs estimate the focal length: only in ZOOM_FOCAL_LENGTH mode, once asked to.
    bool trackFocalLength() const;
    float getScale() const { return geoProcessor_.getScale(); }
    // The geometry grows around its own origin; poses stay.
    void setScale(float scale);
    // Every tracked pose moves along its camera ray so that each frame looks as before.
    void setScaleWithReposition(float scale);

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
