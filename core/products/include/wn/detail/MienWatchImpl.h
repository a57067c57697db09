// The face tracker: the host's face geometry followed through a clip, each tracked frame with a pose in
// the results store and an expression in the face geometry processor; keyframes, pins, the focal-length
// modes, rigidities, locks, smoothing, the surface mask and the project state text. What it shares with
// the rigid tracker runs through wn::detail::TrackerCore; the box (the frame's deformed face), the
// expression keys beside keyframes, the re-posing anchors and the line numbers are its own.
#pragma once

#include "cn/scene/Mvp.h"
#include "mw/FaceModel.h"
#include "mw/model/FaceModelArgs.h"
#include "mw/model/PatchModel.h"
#include "mw/solver/FaceModelInfo.h"
#include "mw/solver/Matching.h"
#include "mw/solver/SolverResult.h"
#include "ot/tracking/SmoothingCoeffs.h"
#include "wn/Computation.h"
#include "wn/FocalLengthMode.h"
#include "wn/GeoInputI.h"
#include "wn/ImageInputI.h"
#include "wn/Mask2DInputI.h"
#include "wn/Pin.h"
#include "wn/ProgressCallback.h"
#include "wn/SolidWatchResultsStorageI.h"
#include "wn/TrackerCameraInputI.h"
#include "wn/WarningsManager.h"
#include "wn/detail/AnimatedPinsStorage.h"
#include "wn/detail/FaceGeoProcessor.h"
#include "wn/detail/FaceSettingRanges.h"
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

class MienWatchImpl : private TrackedSubjectI {
public:
    static constexpr unsigned STATE_VERSION = 1;

    // The inputs must outlive the tracker; the geometry input is not read here. An empty store gives the
    // tracker a default store of its own. Throws exceptions::ModelLoadingException when the face data of
    // the default version cannot be loaded from `dataBasePath`.
    MienWatchImpl(GeoInputI const& geoInput, TrackerCameraInputI const& cameraInput, ImageInputI const& imageInput,
                  Mask2DInputI const& mask2DInput, boost::filesystem::path const& dataBasePath,
                  std::shared_ptr<SolidWatchResultsStorageI> const& resultsStorage);
    MienWatchImpl(MienWatchImpl const&) = delete;
    MienWatchImpl& operator=(MienWatchImpl const&) = delete;
    // Takes every member of the other, its warnings manager too (which stays where it is, so the
    // geometry processor keeps pointing at a live one).
    MienWatchImpl& operator=(MienWatchImpl&& other);
    ~MienWatchImpl() override;

    // Project state: a text archive of class version 1.
    std::string serialize() const;
    // Restores the text into a tracker reset to its construction state. False for a text that cannot be
    // read: the tracker is then empty (onDeserializationFailed).
    bool deserialize(std::string const& text);
    void onDeserializationFailed();

    // Matrices. Model matrices handed in must be finite.
    glm::mat4 viewMat(int frame) const { return cameraInput_->view(frame); }
    glm::mat4 modelMat(int frame) const { return resultsStorage_->modelMatAt(frame); }
    void setDefaultModelMat(glm::mat4 const& model);
    void updateModelMat(int keyframe, glm::mat4 const& model);
    void updateModelMatUnchecked(int frame, glm::mat4 const& model) { resultsStorage_->setModelMatAt(frame, model); }
    glm::mat4 projectionMat(int frame) const;
    cn::scene::Mvp mvpAt(int frame) const;

    // Focal length.
    FocalLengthMode focalLengthMode() const { return resultsStorage_->focalLengthMode(); }
    void setFocalLengthMode(FocalLengthMode mode);
    float getFocalLength(int frame) const;
    void setStaticFocalLength(float focalLength);
    void setDefaultZoomFocalLength(float focalLength);
    void setZoomFocalLength(int keyframe, float focalLength);
    void setZoomFocalLengthUnchecked(int frame, float focalLength)
    {
        resultsStorage_->setZoomFocalLengthAt(frame, focalLength);
    }
    void setTrackFocalLength(bool on);
    bool trackFocalLength() const;
    // Re-poses every tracked frame (`frame` only when `includeFrame`) for the static focal length
    // `newFocalLength`, anchored by points of the deformed face of `frame`.
    void recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame, int frame);

    // Scale.
    float getScale() const { return faceGeoProcessor_.getScale(); }
    void setScale(float scale);
    void setScaleWithReposition(float scale);

    // Rigidity and locks.
    static constexpr float minRigidity() { return float(face_ranges::RIGIDITY.min); }
    static constexpr float maxRigidity() { return float(face_ranges::RIGIDITY.max); }
    static constexpr float defaultRigidity() { return 1.0f; }
    float rigidity() const { return rigidity_; }
    float blinkingRigidity() const { return blinkingRigidity_; }
    float neckMovementRigidity() const { return neckMovementRigidity_; }
    void setRigidity(float rigidity);
    void setBlinkingRigidity(float rigidity);
    void setNeckMovementRigidity(float rigidity);
    bool blinkingLocked() const { return blinkingLocked_; }
    bool neckMovementLocked() const { return neckMovementLocked_; }
    void setBlinkingLocked(bool on) { blinkingLocked_ = on; }
    void setNeckMovementLocked(bool on) { neckMovementLocked_ = on; }

    // Smoothing: five coefficients, any finite value (the state text holds no other, and a run's results
    // would not be finite).
    void setSmoothingDepthCoeff(float value);
    float getSmoothingDepthCoeff() const { return smoothing_.depth; }
    void setSmoothingXYTranslationsCoeff(float value);
    float getSmoothingXYTranslationsCoeff() const { return smoothing_.xyTranslations; }
    void setSmoothingRotationsCoeff(float value);
    float getSmoothingRotationsCoeff() const { return smoothing_.rotations; }
    void setSmoothingFocalLengthCoeff(float value);
    float getSmoothingFocalLengthCoeff() const { return smoothing_.focalLength; }
    void setSmoothingFaceArgsCoeff(float value);
    float getSmoothingFaceArgsCoeff() const { return smoothing_.faceArgs; }

    // Surface mask and planes.
    geo::FaceIdSet const& ignoredFaces() const { return ignoredFaces_; }
    std::size_t ignoredFacesCount() const { return ignoredFaces_.size(); }
    void setIgnoredFaces(geo::FaceIdSet faces) { ignoredFaces_ = std::move(faces); }
    void addIgnoredFaces(geo::FaceIdSet const& faces) { ignoredFaces_.add(faces); }
    void removeFacesFromIgnored(geo::FaceIdSet const& faces) { ignoredFaces_.remove(faces); }
    void clearSurfaceMask() { ignoredFaces_.clear(); }
    bool ignoreSurfaceMask() const { return ignoreSurfaceMask_; }
    void setIgnoreSurfaceMask(bool on) { ignoreSurfaceMask_ = on; }
    bool getAutomaticFarAndNear() const { return automaticFarAndNear_; }
    void setAutomaticFarAndNear(bool on) { automaticFarAndNear_ = on; }

    // Geometry and expressions.
    geo::Geo const& appliedArgsModelGeoAt(int frame) const { return faceGeoProcessor_.appliedArgsModelGeoAt(frame); }
    std::vector<glm::vec3> appliedArgsModelVerticesAt(int frame) const;
    geo::Geo const& scaledInputGeo() const { return faceGeoProcessor_.scaledInputGeo(); }
    mw::model::FaceModelArgs expression(int frame) const { return faceGeoProcessor_.modelArgsAt(frame); }
    void setExpression(int frame, mw::model::FaceModelArgs const& args)
    {
        faceGeoProcessor_.setModelArgsAt(frame, args);
    }
    void unmorph() { faceGeoProcessor_.removeAllArgsKeys(); }
    void unmorphAt(int keyframe);
    mw::FaceModel const& faceModel() const { return faceGeoProcessor_.faceModel(); }
    FaceGeoProcessor const& faceGeoProcessor() const { return faceGeoProcessor_; }

    // Keyframes.
    bool isKeyAt(int frame) const { return keyframes_.count(frame) != 0; }
    std::vector<int> keyframes() const { return {keyframes_.begin(), keyframes_.end()}; }
    std::size_t keyframesCount() const { return keyframes_.size(); }
    std::vector<int> trackframes() const { return resultsStorage_->trackframes(); }
    void setKeyframe(int frame, glm::mat4 const& model);
    // `focalLength` is 35-mm equivalent; ZOOM_FOCAL_LENGTH mode only.
    void setKeyframe(int frame, glm::mat4 const& model, float focalLength);
    void setCenteredGeoKeyframe(int frame);
    void centerGeo(int keyframe);
    void removeKeyframe(int keyframe);
    void removeTrackBetweenKeyframes(int frame);
    void removeTrackInDirection(int frame, bool forward);
    // Pins stay; their data on keyframes goes.
    void removeAllTrackDataAndKeyframes();

    // Pins, on the frame's deformed face; pins whose surface point it does not have are left out.
    std::size_t pinsCount() const { return pins_.pinsCount(); }
    std::optional<Pin> pin(int frame, std::size_t i) const;
    std::vector<Pin> pins(int frame) const;
    std::vector<ProjectedPin> projectedPins(int frame) const;
    // Pins the face point under the position; a frame that is not a keyframe becomes one with the pose
    // it shows. Empty, with nothing changed, when the ray misses.
    std::optional<Pin> addPin(int frame, glm::vec2 const& position);
    void movePin(int keyframe, std::size_t i, glm::vec2 const& position);
    void pinEnable(int keyframe, std::size_t i, bool enabled);
    void togglePins(int keyframe);
    void togglePins(int keyframe, std::vector<std::uint64_t> const& indices);
    void removePin(std::size_t i);
    void removePins() { pins_.removePins(); }
    void fixatePins(int keyframe);
    void springPinsBack(int keyframe);

    // Surface points of the frame's deformed face.
    std::optional<geo::SurfacePoint> getSurfacePoint(int frame, glm::vec2 const& position) const;
    std::optional<glm::vec3> getPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    std::optional<glm::mat4> getModelOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    std::optional<glm::mat4> getNormalBaseOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const;

    // Solving for pins: the pose and expression of a keyframe (and, on request, its focal length) from
    // its enabled pins; with too few pins for a face solve only the pose. A solve that fails, or whose
    // pose, focal length or expression would not be finite or not within what a state text holds, throws
    // and changes none of them.
    void solveForCurrentPins(int currentFrame, bool estimateFocalLength);
    // The keyframe record of the frame's enabled pins, pose and camera.
    mw::solver::KeyFrameMatchings loadMatchings(int frame) const;
    // The expression model as the main model of a solve, from the frame's expression.
    mw::solver::FaceModelInfo makeModelInfo(int frame) const;
    // Writes a solve's expression (patch arguments zero), then its first pose, into the frame.
    void processSolverResult(mw::solver::SolverResult const& result, int frame);
    // Replaces the patch part of the frame's expression by the patch solve over the keyframe records.
    void refineExpressionsUsingPatches(int frame, std::vector<mw::solver::KeyFrameMatchings> const& keyframes);

    // Tracking and refinement through the tracker engine, from the frames or from the analysis file
    // when one is given. Each answers the engine's answer (false when cancelled).
    bool track(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile,
               TrackerProgressCallback const& callback);
    bool trackFrame(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile);
    bool refine(int frame, std::optional<boost::filesystem::path> const& analysisFile,
                RefineProgressCallback const& callback);
    bool refineAll(std::optional<boost::filesystem::path> const& analysisFile, RefineProgressCallback const& callback);
    // The same as jobs that run nothing until their first resume; they copy their arguments and refer to
    // this tracker, which must outlive them.
    std::shared_ptr<wn::TrackerComputation> trackAsync(int frame, bool forward,
                                                       std::optional<boost::filesystem::path> const& analysisFile);
    std::shared_ptr<wn::RefineComputation> refineAsync(int frame,
                                                       std::optional<boost::filesystem::path> const& analysisFile);
    std::shared_ptr<wn::RefineComputation> refineAllAsync(std::optional<boost::filesystem::path> const& analysisFile);

    // Others.
    WarningsManager& warningsManager() { return *warningsManager_; }
    std::vector<bool> fixedDofs() const { return fixedDofs_; }
    bool usePatchModel() const { return usePatchModel_; }
    mw::model::PatchModelSolverParameters patchModelSolverParams() const { return patchModelSolverParameters_; }
    bool backFaceCulling() const { return backFaceCulling_; }
    ot::tracking::SmoothingCoeffs const& smoothingCoeffs() const { return smoothing_; }
    GeoInputI const& geoInput() const { return faceGeoProcessor_.input(); }
    TrackerCameraInputI const& cameraInput() const { return *cameraInput_; }
    ImageInputI const& imageInput() const { return *imageInput_; }
    Mask2DInputI const& mask2DInput() const { return *mask2DInput_; }
    std::shared_ptr<SolidWatchResultsStorageI> const& resultsStorage() const { return resultsStorage_; }

private:
    friend struct MienWatchState;

    // The subject is the deformed face of each frame.
    geo::Geo const& subjectGeoAt(int frame) const override { return appliedArgsModelGeoAt(frame); }
    std::pair<glm::vec3, glm::vec3> subjectBoxAt(int frame) const override { return faceGeoProcessor_.bbox(frame); }
    float subjectScale() const override { return getScale(); }
    void setSubjectScale(float scale) override { faceGeoProcessor_.setScale(scale); }
    bool subjectFitsScale(float scale) const override { return faceGeoProcessor_.fitsScale(scale); }
    void keySubjectAt(int frame) override { faceGeoProcessor_.setArgsKey(frame); }
    void removeSubjectKey(int frame) override { faceGeoProcessor_.removeArgsKey(frame); }
    void removeSubjectKeys(int from, int to) override { faceGeoProcessor_.removeArgsKey(from, to); }
    void removeSubjectKeysBefore(int frame) override { faceGeoProcessor_.removeArgsKeyBefore(frame); }
    void removeSubjectKeysAfter(int frame) override { faceGeoProcessor_.removeArgsKeyAfter(frame); }
    void removeAllSubjectKeys() override { faceGeoProcessor_.removeAllArgsKeys(); }
    // The operations shared with the rigid tracker, over this tracker's members.
    TrackerCore core() const;
    // Back to the construction state over the same inputs, folder and store.
    void resetToNew();
    // The solve itself, writing as it goes.
    void solveAndRefine(int currentFrame, bool estimateFocalLength);

    // Held by pointer so that its address, which the processor keeps, survives moves of the tracker.
    std::unique_ptr<WarningsManager> warningsManager_;
    FaceGeoProcessor faceGeoProcessor_;
    TrackerCameraInputI const* cameraInput_;
    Mask2DInputI const* mask2DInput_;
    ImageInputI const* imageInput_;
    std::set<int> keyframes_;
    AnimatedPinsStorage pins_;
    std::shared_ptr<SolidWatchResultsStorageI> resultsStorage_;
    bool usePatchModel_ = false;
    mw::model::PatchModelSolverParameters patchModelSolverParameters_ = mw::model::DEFAULT_PATCH_MODEL_PARAMETERS;
    bool blinkingLocked_ = false;
    bool neckMovementLocked_ = false;
    float rigidity_ = defaultRigidity();
    float blinkingRigidity_ = defaultRigidity();
    float neckMovementRigidity_ = defaultRigidity();
    std::optional<bool> trackFocalLength_ = false;
    bool backFaceCulling_ = true;
    ot::tracking::SmoothingCoeffs smoothing_;
    std::vector<bool> fixedDofs_ = std::vector<bool>(6, false);
    geo::FaceIdSet ignoredFaces_;
    bool ignoreSurfaceMask_ = false;
    bool automaticFarAndNear_ = false;
};

} // namespace wn::detail
