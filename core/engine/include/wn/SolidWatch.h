// The rigid-geometry tracker offered to hosts: follows one geometry through a clip from the poses the
// user fixes with pins on keyframes. Every operation forwards to the tracker object it owns.
#pragma once

#include "wn/CacheI.h"
#include "wn/Computation.h"
#include "wn/FocalLengthMode.h"
#include "wn/GeoInputI.h"
#include "wn/ImageInputI.h"
#include "wn/Mask2DInputI.h"
#include "wn/Pin.h"
#include "wn/SolidWatchResultsStorageI.h"
#include "wn/TrackerCameraInputI.h"
#include "wn/geo/FaceIdSet.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"

#include <boost/filesystem/path.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wn {

namespace detail {
// Only declared here, so including this header pulls in none of the implementation's headers;
// every call reaches this type through `impl`.
class SolidWatchImpl;
}

class SolidWatch {
public:
    // The inputs must outlive the tracker; an empty store or cache gives the tracker its own.
    SolidWatch(GeoInputI const& geoInput, TrackerCameraInputI const& cameraInput, ImageInputI const& imageInput,
               Mask2DInputI const& mask2DInput, std::shared_ptr<SolidWatchResultsStorageI> const& resultsStorage,
               std::shared_ptr<CacheI<ByteVector>> const& detectionCache,
               std::shared_ptr<CacheI<ByteVector>> const& edgeAdjustingCache);
    // Neither copyable nor movable: with copying deleted and a destructor declared, no move
    // operations are declared either. The tracker's address therefore stays fixed, which jobs from
    // trackAsync and refineAsync rely on, since they refer to this tracker.
    SolidWatch(SolidWatch const&) = delete;
    SolidWatch& operator=(SolidWatch const&) = delete;
    // Defined where SolidWatchImpl is a complete type, as std::unique_ptr needs a complete type to
    // delete it; a default destructor inline in this header would not compile.
    ~SolidWatch();

    // The results store's own serialize text is part of this state text, so a host-kept store that
    // answers an empty string adds nothing and must take an empty string back on deserialize.
    std::string serialize();
    bool deserialize(std::string const& text);

    std::vector<int> keyframes() const;
    std::size_t keyframesCount() const;
    bool isKeyAt(int frame) const;
    void setKeyframe(int frame, glm::mat4 const& model);
    void setKeyframe(int frame, glm::mat4 const& model, float focalLength);
    void removeKeyframe(int keyframe);
    void removeTrackBetweenKeyframes(int frame);
    void removeTrackInDirection(int frame, bool forward);
    void removeAllTrackDataAndKeyframes();
    std::vector<int> trackframes() const;
    bool hasTrackframes() const;
    std::pair<int, int> trackframesRange() const;
    glm::mat4 modelMat(int frame) const;
    void setDefaultModelMat(glm::mat4 const& model);
    void updateModelMat(int keyframe, glm::mat4 const& model);
    glm::mat4 projectionMat(int frame) const;
    void setAutomaticFarAndNear(bool on);
    bool getAutomaticFarAndNear() const;
    void centerGeo(int keyframe);
    geo::Geo const& geo() const;
    std::vector<glm::vec3> geoVertices() const;

    void setSmoothingDepthCoeff(float value);
    float getSmoothingDepthCoeff() const;
    void setSmoothingXYTranslationsCoeff(float value);
    float getSmoothingXYTranslationsCoeff() const;
    void setSmoothingRotationsCoeff(float value);
    float getSmoothingRotationsCoeff() const;
    void setSmoothingFocalLengthCoeff(float value);
    float getSmoothingFocalLengthCoeff() const;

    // The faces the tracking leaves out. Mask3dPaint::paint returns the same FaceIdSet type, so a
    // brush stroke's faces can be passed to addIgnoredFaces or removeFacesFromIgnored as they are.
    geo::FaceIdSet const& ignoredFaces() const;
    std::size_t ignoredFacesCount() const;
    void setIgnoredFaces(geo::FaceIdSet faces);
    void addIgnoredFaces(geo::FaceIdSet const& faces);
    void removeFacesFromIgnored(geo::FaceIdSet const& faces);
    void clearSurfaceMask();
    bool ignoreSurfaceMask() const;
    void setIgnoreSurfaceMask(bool on);

    // Pins are counted and removed for the whole tracker (pinsCount, removePin and removePins take
    // no frame), while pin, addPin and projectedPins read or place them on one frame.
    std::size_t pinsCount() const;
    std::optional<Pin> pin(int frame, std::size_t i) const;
    std::optional<Pin> addPin(int frame, glm::vec2 const& position);
    void movePin(int keyframe, std::size_t i, glm::vec2 const& position);
    void pinEnable(int keyframe, std::size_t i, bool enabled);
    void togglePins(int keyframe);
    void togglePins(int keyframe, std::vector<std::uint64_t> const& indices);
    void removePin(std::size_t i);
    void removePins();
    void fixatePins(int keyframe);
    void springPinsBack(int keyframe);
    std::vector<ProjectedPin> projectedPins(int frame) const;
    std::optional<geo::SurfacePoint> getSurfacePoint(int frame, glm::vec2 const& position) const;
    std::optional<glm::vec3> getPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    std::optional<glm::mat4> getModelOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    std::optional<glm::mat4> getNormalBaseOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    void solveForCurrentPins(int keyframe, bool estimateFocalLength);
    void recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame, int frame);

    // Tracks the one frame next to `frame` in the direction; false when there was none to track.
    bool trackFrame(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile);
    // Jobs that track to the next keyframe, or refine the intervals around a frame or of the whole
    // clip. They run nothing until their first resume and refer to this tracker, which must outlive
    // them.
    std::shared_ptr<TrackerComputation> trackAsync(int frame, bool forward,
                                                   std::optional<boost::filesystem::path> const& analysisFile);
    std::shared_ptr<RefineComputation> refineAsync(int frame,
                                                   std::optional<boost::filesystem::path> const& analysisFile);
    std::shared_ptr<RefineComputation> refineAllAsync(std::optional<boost::filesystem::path> const& analysisFile);

    // The mode decides which focal length applies: the camera input's projection, the one value of
    // setStaticFocalLength for the whole clip, or a per-frame zoom value set with
    // setZoomFocalLength, with setDefaultZoomFocalLength giving the default.
    FocalLengthMode focalLengthMode() const;
    void setFocalLengthMode(FocalLengthMode mode);
    void setStaticFocalLength(float focalLength);
    void setDefaultZoomFocalLength(float focalLength);
    void setZoomFocalLength(int keyframe, float focalLength);
    float getFocalLength(int frame) const;
    void setTrackFocalLength(bool on);
    bool trackFocalLength() const;
    float getScale() const;
    void setScale(float scale);
    void setScaleWithReposition(float scale);

private:
    // Owned by this tracker alone and destroyed in ~SolidWatch; any job from trackAsync or
    // refineAsync still held after that would refer to a tracker that no longer exists.
    std::unique_ptr<detail::SolidWatchImpl> impl;
};

} // namespace wn
