// The face tracker offered to hosts: follows the host's face geometry through a clip, with a pose and an
// expression per frame, from the keyframes the user fixes with pins. Every operation forwards to the
// tracker object it owns.
#pragma once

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
#include <vector>

namespace wn {

namespace detail {
class MienWatchImpl;
}

class MienWatch {
public:
    // The inputs must outlive the tracker; an empty store gives the tracker its own. Throws
    // exceptions::ModelLoadingException when the face data cannot be loaded from `dataBasePath`.
    MienWatch(GeoInputI const& geoInput, TrackerCameraInputI const& cameraInput, ImageInputI const& imageInput,
              Mask2DInputI const& mask2DInput, boost::filesystem::path const& dataBasePath,
              std::shared_ptr<SolidWatchResultsStorageI> const& resultsStorage);
    MienWatch(MienWatch const&) = delete;
    MienWatch& operator=(MienWatch const&) = delete;
    ~MienWatch();

    std::string serialize() const;
    bool deserialize(std::string const& text);

    void unmorph();
    void unmorphAt(int keyframe);

    std::size_t pinsCount() const;
    std::optional<Pin> pin(int frame, std::size_t index) const;
    std::optional<Pin> addPin(int frame, glm::vec2 const& position);
    void movePin(int keyframe, std::size_t index, glm::vec2 const& position);
    void pinEnable(int keyframe, std::size_t index, bool enabled);
    void togglePins(int keyframe);
    void togglePins(int keyframe, std::vector<std::uint64_t> const& indices);
    void removePin(std::size_t index);
    void removePins();
    void fixatePins(int keyframe);
    std::optional<geo::SurfacePoint> getSurfacePoint(int frame, glm::vec2 const& position) const;
    std::optional<glm::vec3> getPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    std::optional<glm::mat4> getModelOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const;
    std::optional<glm::mat4> getNormalBaseOrientedPointFromSurface(int frame, geo::SurfacePoint const& sp) const;

    std::vector<int> keyframes() const;
    std::size_t keyframesCount() const;
    std::vector<int> trackframes() const;
    void removeKeyframe(int keyframe);
    void removeTrackBetweenKeyframes(int frame);
    void removeTrackInDirection(int frame, bool forward);
    void removeAllTrackDataAndKeyframes();
    bool isKeyAt(int frame) const;
    void setKeyframe(int frame, glm::mat4 const& model);
    // `focalLength` is 35-mm equivalent.
    void setKeyframe(int frame, glm::mat4 const& model, float focalLength);
    void setCenteredGeoKeyframe(int frame);
    void centerGeo(int keyframe);
    void springPinsBack(int keyframe);
    std::vector<ProjectedPin> projectedPins(int frame) const;

    float getScale() const;
    void setScale(float scale);
    void setScaleWithReposition(float scale);
    // The frame's deformed face; it lives in the tracker and changes with the next call for another
    // frame: copy what you keep.
    geo::Geo const& appliedArgsModelGeoAt(int frame) const;
    std::vector<glm::vec3> appliedArgsModelVerticesAt(int frame) const;
    // The host's face geometry at the tracker's scale; it lives in the tracker.
    geo::Geo const& scaledInputGeo() const;

    bool blinkingLocked() const;
    void setBlinkingLocked(bool on);
    bool neckMovementLocked() const;
    void setNeckMovementLocked(bool on);
    float rigidity() const;
    void setRigidity(float rigidity);
    float blinkingRigidity() const;
    void setBlinkingRigidity(float rigidity);
    float neckMovementRigidity() const;
    void setNeckMovementRigidity(float rigidity);

    FocalLengthMode focalLengthMode() const;
    void setFocalLengthMode(FocalLengthMode mode);
    void setStaticFocalLength(float focalLength);
    void setDefaultZoomFocalLength(float focalLength);
    void setZoomFocalLength(int keyframe, float focalLength);
    float getFocalLength(int frame) const;
    void setTrackFocalLength(bool on);
    bool trackFocalLength() const;
    void setAutomaticFarAndNear(bool on);
    bool getAutomaticFarAndNear() const;

    glm::mat4 modelMat(int frame) const;
    void setDefaultModelMat(glm::mat4 const& model);
    void updateModelMat(int keyframe, glm::mat4 const& model);
    void recalculateModelForNewFocalLength(float oldFocalLength, float newFocalLength, bool includeFrame, int frame);
    glm::mat4 projectionMat(int frame) const;

    void solveForCurrentPins(int keyframe, bool estimateFocalLength);
    // Tracks the frame next to `frame` in the direction; false when there was none to track.
    bool trackFrame(int frame, bool forward, std::optional<boost::filesystem::path> const& analysisFile);
    // Jobs that track to the next keyframe, or refine the intervals around a frame or of the whole clip.
    // They run nothing until their first resume and refer to this tracker, which must outlive them.
    std::shared_ptr<TrackerComputation> trackAsync(int frame, bool forward,
                                                   std::optional<boost::filesystem::path> const& analysisFile);
    std::shared_ptr<RefineComputation> refineAsync(int frame,
                                                   std::optional<boost::filesystem::path> const& analysisFile);
    std::shared_ptr<RefineComputation> refineAllAsync(std::optional<boost::filesystem::path> const& analysisFile);

    // The surface mask: faces tracking leaves out unless the mask itself is ignored. The set lives in the
    // tracker.
    geo::FaceIdSet const& ignoredFaces() const;
    std::size_t ignoredFacesCount() const;
    bool ignoreSurfaceMask() const;
    void setIgnoreSurfaceMask(bool on);
    void setIgnoredFaces(geo::FaceIdSet faces);
    void addIgnoredFaces(geo::FaceIdSet const& faces);
    void removeFacesFromIgnored(geo::FaceIdSet const& faces);
    void clearSurfaceMask();

    void setSmoothingDepthCoeff(float value);
    float getSmoothingDepthCoeff() const;
    void setSmoothingXYTranslationsCoeff(float value);
    float getSmoothingXYTranslationsCoeff() const;
    void setSmoothingRotationsCoeff(float value);
    float getSmoothingRotationsCoeff() const;
    void setSmoothingFaceArgsCoeff(float value);
    float getSmoothingFaceArgsCoeff() const;
    void setSmoothingFocalLengthCoeff(float value);
    float getSmoothingFocalLengthCoeff() const;

    static float minRigidity();
    static float maxRigidity();
    static float defaultRigidity();

private:
    std::unique_ptr<detail::MienWatchImpl> impl;
};

} // namespace wn
