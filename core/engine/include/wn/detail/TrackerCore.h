// What the rigid and the face tracker share, written once: the focal-length modes over the results
// store, the projection with automatic near and far, the scale with reposition, keyframes and the
// removal of track data, the pin operations and the surface-point placements. A tracker derives from
// TrackerOperations and hands it its own members through the accessors, read-only to the const
// operations; it is also the subject the operations follow: the geometry and box of a frame, the
// scale, and what it keys beside keyframes. What differs stays in each tracker: its line numbers (its
// check table), its box, its keys.
#pragma once

#include "cn/scene/Mvp.h"
#include "wn/FocalLengthMode.h"
#include "wn/Pin.h"
#include "wn/SolidWatchResultsStorageI.h"
#include "wn/TrackerCameraInputI.h"
#include "wn/detail/AnimatedPinsStorage.h"
#include "wn/detail/TrackerCheck.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace wn::detail {

// What a tracker follows through the clip.
class TrackedSubjectI {
public:
    virtual ~TrackedSubjectI() = default;

    // The geometry as drawn on the frame, in model space, and its box.
    virtual geo::Geo const& subjectGeoAt(int frame) const = 0;
    virtual std::pair<glm::vec3, glm::vec3> subjectBoxAt(int frame) const = 0;
    virtual float subjectScale() const = 0;
    virtual void setSubjectScale(float scale) = 0;
    // Whether the geometry at this scale stays finite, with its box's sizes.
    virtual bool subjectFitsScale(float scale) const = 0;

    // Data kept beside keyframes (expression keys of a face); none unless a tracker keeps some. Ranges
    // are inclusive, and empty when `from` lies after `to`.
    virtual void keySubjectAt(int /*frame*/) {}
    virtual void removeSubjectKey(int /*frame*/) {}
    virtual void removeSubjectKeys(int /*from*/, int /*to*/) {}
    virtual void removeSubjectKeysBefore(int /*frame*/) {}
    virtual void removeSubjectKeysAfter(int /*frame*/) {}
    virtual void removeAllSubjectKeys() {}

protected:
    TrackedSubjectI() = default;
    TrackedSubjectI(TrackedSubjectI const&) = default;
    TrackedSubjectI& operator=(TrackedSubjectI const&) = default;
};

// The checks of the shared operations, with the line numbers of one tracker.
struct TrackerCheckTable {
    checks::Check setKeyframe;
    checks::Check setKeyframeWithFocalLength;
    checks::Check setKeyframeWithFocalLengthMode;
    checks::Check updateModelMat;
    checks::Check removeKeyframe;
    checks::Check centerGeo;
    checks::Check movePinKeyframe;
    checks::Check movePinIndex;
    checks::Check pinEnableKeyframe;
    checks::Check pinEnableIndex;
    checks::Check togglePinsKeyframe;
    checks::Check toggleListedPinsKeyframe;
    checks::Check toggleListedPinsIndex;
    checks::Check removePinIndex;
    checks::Check springPinsBack;
    checks::Check fixatePins;
    checks::Check setScale;
    checks::Check setScaleFinite;
    checks::Check setScaleWithReposition;
    checks::Check setScaleWithRepositionFinite;
    checks::Check setStaticFocalLength;
    checks::Check setDefaultZoomFocalLength;
    checks::Check setZoomFocalLengthKeyframe;
    checks::Check setZoomFocalLengthMode;
    checks::Check setTrackFocalLength;
    checks::Check recalculateForNewFocalLength;
    // What each tracker holds its scaled geometry or face to.
    checks::Check setScaleGeometry;
    checks::Check setScaleWithRepositionGeometry;
    // The checks of the values themselves. A table that does not name them gives each the operation
    // and line of that operation's first check.
    checks::Check setScaleWithRepositionRatio = checks::sameLine(setScaleWithReposition, checks::USABLE_SCALE_RATIO);
    checks::Check setScaleWithRepositionPoses =
        checks::sameLine(setScaleWithReposition, checks::FINITE_REPOSITIONED_POSES);
    checks::Check centerGeoPose = checks::sameLine(centerGeo, checks::FINITE_CENTRED_POSE);
    checks::Check staticFocalLengthValue = checks::sameLine(setStaticFocalLength, checks::USABLE_FOCAL_LENGTH);
    checks::Check staticFocalLengthProjection = checks::sameLine(setStaticFocalLength, checks::PROJECTING_FOCAL_LENGTH);
    checks::Check defaultZoomFocalLengthValue =
        checks::sameLine(setDefaultZoomFocalLength, checks::USABLE_FOCAL_LENGTH);
    checks::Check defaultZoomFocalLengthProjection =
        checks::sameLine(setDefaultZoomFocalLength, checks::PROJECTING_FOCAL_LENGTH);
    checks::Check zoomFocalLengthValue = checks::sameLine(setZoomFocalLengthKeyframe, checks::USABLE_FOCAL_LENGTH);
    checks::Check zoomFocalLengthProjection =
        checks::sameLine(setZoomFocalLengthKeyframe, checks::PROJECTING_FOCAL_LENGTH);
    checks::Check keyframeFocalLengthValue = checks::sameLine(setKeyframeWithFocalLength, checks::USABLE_FOCAL_LENGTH);
    checks::Check keyframeFocalLengthProjection =
        checks::sameLine(setKeyframeWithFocalLength, checks::PROJECTING_FOCAL_LENGTH);
    checks::Check recalculateFocalLengthValues =
        checks::sameLine(recalculateForNewFocalLength, checks::USABLE_FOCAL_LENGTHS);
    checks::Check recalculateFocalLengthProjections =
        checks::sameLine(recalculateForNewFocalLength, checks::PROJECTING_FOCAL_LENGTHS);
    checks::Check recalculatePoses = checks::sameLine(recalculateForNewFocalLength, checks::FINITE_RECALCULATED_POSES);
    checks::Check setKeyframeModel = checks::sameLine(setKeyframe, checks::FINITE_MODEL);
    checks::Check setKeyframeWithFocalLengthModel = checks::sameLine(setKeyframeWithFocalLength, checks::FINITE_MODEL);
    checks::Check updateModelMatModel = checks::sameLine(updateModelMat, checks::FINITE_MODEL);
    checks::Check movePinPosition = checks::sameLine(movePinKeyframe, checks::PIN_POSITION_WITHIN_REACH);
    checks::Check fixatePinsPositions = checks::sameLine(fixatePins, checks::FINITE_PROJECTED_PINS);
    // Operations that had no check name themselves alone.
    checks::Check setDefaultModelMatModel{"setDefaultModelMat", checks::NO_LINE, checks::FINITE_MODEL};
    checks::Check addPinPosition{"addPin", checks::NO_LINE, checks::PIN_POSITION_WITHIN_REACH};
    checks::Check addPinSurfacePoint{"addPin", checks::NO_LINE, checks::FINITE_PICKED_SURFACE_POINT};
    checks::Check pinPosition{"pin", checks::NO_LINE, checks::FINITE_PROJECTED_PINS};
    checks::Check pinsPositions{"pins", checks::NO_LINE, checks::FINITE_PROJECTED_PINS};
    checks::Check projectedPinsPositions{"projectedPins", checks::NO_LINE, checks::FINITE_PROJECTED_PINS};
    checks::Check surfacePointPicked{"getSurfacePoint", checks::NO_LINE, checks::FINITE_PICKED_SURFACE_POINT};
    checks::Check pointFromSurface{"getPointFromSurface", checks::NO_LINE, checks::FINITE_SURFACE_POINT};
    checks::Check modelOrientedPointFromSurface{"getModelOrientedPointFromSurface", checks::NO_LINE,
                                                checks::FINITE_SURFACE_POINT};
    checks::Check normalBaseOrientedPointFromSurface{"getNormalBaseOrientedPointFromSurface", checks::NO_LINE,
                                                     checks::FINITE_SURFACE_POINT};
};

// The shared operations. Every check runs before anything changes.
class TrackerOperations {
public:
    bool isKeyAt(int frame) const { return keyframeSet().count(frame) != 0; }

    // Camera: the mode's focal length put in the camera's projection; with automatic near and far, the
    // planes fitted to the frame's box under its model-view.
    glm::mat4 projectionMat(int frame) const;
    cn::scene::Mvp mvpAt(int frame) const;

    // Focal length. The setters take a usable focal length that projects with the camera
    // (focalLengthProjects): at frame 0 for the static and the default zoom value, at its keyframe for a
    // zoom key.
    float getFocalLength(int frame) const;
    // Values outside the three modes change nothing; ZOOM forgets whether to track the focal length.
    void setFocalLengthMode(FocalLengthMode mode);
    void setStaticFocalLength(float focalLength);
    void setDefaultZoomFocalLength(float focalLength);
    void setZoomFocalLength(int keyframe, float focalLength);
    // Whether the focal lengths the store holds project with the camera, as the setters require; the
    // state readers refuse a text whose focal lengths do not.
    bool storedFocalLengthsProject() const;
    void setTrackFocalLength(bool on);
    bool trackFocalLength() const;

    // Scale: non-zero and finite, and the geometry times it finite; the current scale changes nothing.
    void setScale(float scale);
    // Every tracked pose moves along its camera ray so that each frame looks as before.
    void setScaleWithReposition(float scale);

    // Keyframes. The focal length of the second form is 35-mm equivalent.
    void setKeyframe(int frame, glm::mat4 const& model);
    void setKeyframe(int frame, glm::mat4 const& model, float focalLength);
    // Makes the frame a keyframe with no check.
    void insertKeyframe(int frame, glm::mat4 const& model);
    void updateModelMat(int keyframe, glm::mat4 const& model);
    // The pose of frames with no keyframe and no track.
    void setDefaultModelMat(glm::mat4 const& model);
    // A geometry too large for the focal length centres at a depth beyond the float range: refused.
    void centerGeo(int keyframe);
    // The pose that centres the frame's geometry, refused with `check` beyond the float range.
    glm::mat4 centeredModelMat(int frame, checks::Check const& check) const;
    void removeKeyframe(int keyframe);
    void removeTrackBetweenKeyframes(int frame);
    void removeTrackInDirection(int frame, bool forward);
    void removeAllTrackDataAndKeyframes();

    // Pins on the frame's geometry; pins whose surface point it does not have are left out. A position
    // that a pose takes out of the float range fails the read; a pin is placed and moved only at image
    // points within the tracked reach (imagePointWithinReach), on finite surface points, and fixed only
    // where every pin projects finitely.
    std::optional<Pin> pin(int frame, std::size_t i) const;
    std::vector<Pin> pins(int frame) const;
    std::vector<ProjectedPin> projectedPins(int frame) const;
    std::optional<Pin> addPin(int frame, glm::vec2 const& position);
    void movePin(int keyframe, std::size_t i, glm::vec2 const& position);
    void pinEnable(int keyframe, std::size_t i, bool enabled);
    void togglePins(int keyframe);
    void togglePins(int keyframe, std::vector<std::uint64_t> const& indices);
    void removePin(std::size_t i);
    void springPinsBack(int keyframe);
    void fixatePins(int keyframe);

    // Surface points of the frame's geometry. Each answer is finite or the call fails: a hit whose
    // weights are not finite, or a surface point whose weights or placement are not.
    std::optional<geo::SurfacePoint> getSurfacePoint(int frame, glm::vec2 const& position) const;
    std::optional<glm::vec3> getPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    std::optional<glm::mat4> getModelOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    std::optional<glm::mat4> getNormalBaseOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const;

    // The anchor points of one frame's re-posing, given the number of its projected pins.
    using AnchorPoints = std::function<std::vector<glm::vec3>(std::size_t pinCount)>;
    // Re-poses every tracked frame (`frame` only when `includeFrame`) so that, with the static focal
    // length `newFocalLength`, its pins and anchors appear where `oldFocalLength` showed them. Every
    // pose is solved before any is written: one that is not finite fails the call, changing nothing.
    void recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame, int frame,
                                           std::vector<bool> const& fixedDofs, AnchorPoints const& anchors);

protected:
    TrackerOperations() = default;
    TrackerOperations(TrackerOperations const&) = default;
    TrackerOperations& operator=(TrackerOperations const&) = default;
    virtual ~TrackerOperations() = default;

private:
    // The surface point under the image point, unchecked.
    std::optional<geo::SurfacePoint> pickSurfacePoint(int frame, glm::vec2 const& position) const;
    // projectionMat as it is in STATIC_FOCAL_LENGTH mode with `focalLength` as the static value.
    glm::mat4 projectionWithStaticFocalLength(int frame, float focalLength) const;
    // The projection with the near and far planes fitted to the frame's posed box, when the tracker fits
    // them.
    glm::mat4 withNearAndFar(int frame, glm::mat4 const& projection) const;

    // What the operations work on: the tracker's own members, writable only to the non-const operations.
    virtual TrackerCheckTable const& checkTable() const = 0;
    virtual TrackedSubjectI& subject() = 0;
    virtual TrackedSubjectI const& subject() const = 0;
    virtual TrackerCameraInputI const& camera() const = 0;
    virtual SolidWatchResultsStorageI& store() = 0;
    virtual SolidWatchResultsStorageI const& store() const = 0;
    virtual std::set<int>& keyframeSet() = 0;
    virtual std::set<int> const& keyframeSet() const = 0;
    virtual AnimatedPinsStorage& pinStorage() = 0;
    virtual AnimatedPinsStorage const& pinStorage() const = 0;
    // Whether runs estimate the focal length, as last set; empty until set.
    virtual std::optional<bool>& trackFocalLengthSetting() = 0;
    virtual std::optional<bool> const& trackFocalLengthSetting() const = 0;
    virtual bool cullsBackFaces() const = 0;
    virtual bool fitsNearAndFar() const = 0;
};

// The members of a tracker that hands them in by reference instead of deriving from the operations.
struct TrackerParts {
    TrackerCheckTable const& checks;
    TrackedSubjectI& subject;
    TrackerCameraInputI const& camera;
    SolidWatchResultsStorageI& store;
    std::set<int>& keyframes;
    AnimatedPinsStorage& pins;
    std::optional<bool>& trackFocalLength;
    bool const& backFaceCulling;
    bool const& automaticFarAndNear;
};

// The shared operations over handed-in members.
class TrackerCore final : public TrackerOperations {
public:
    explicit TrackerCore(TrackerParts const& parts) : m(parts) {}

private:
    TrackerCheckTable const& checkTable() const override { return m.checks; }
    TrackedSubjectI& subject() override { return m.subject; }
    TrackedSubjectI const& subject() const override { return m.subject; }
    TrackerCameraInputI const& camera() const override { return m.camera; }
    SolidWatchResultsStorageI& store() override { return m.store; }
    SolidWatchResultsStorageI const& store() const override { return m.store; }
    std::set<int>& keyframeSet() override { return m.keyframes; }
    std::set<int> const& keyframeSet() const override { return m.keyframes; }
    AnimatedPinsStorage& pinStorage() override { return m.pins; }
    AnimatedPinsStorage const& pinStorage() const override { return m.pins; }
    std::optional<bool>& trackFocalLengthSetting() override { return m.trackFocalLength; }
    std::optional<bool> const& trackFocalLengthSetting() const override { return m.trackFocalLength; }
    bool cullsBackFaces() const override { return m.backFaceCulling; }
    bool fitsNearAndFar() const override { return m.automaticFarAndNear; }

    TrackerParts m;
};

} // namespace wn::detail
