// The tracker's camera over its results store.
#include "wn/detail/TrackerCamera.h"

#include "wn/Exceptions.h"
#include "wn/detail/GeometryScale.h"
#include "wn/math/Projection.h"
#include "wn/utils/GeoDrawing.h"

#include <glm/common.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

#include <cmath>
#include <limits>

namespace wn::detail {

// Picks the focal length the store's mode calls for: the camera projection's own, the store's
// single static value, or the store's per-frame zoom value.
float focalLengthOfMode(SolidWatchResultsStorageI const& store, TrackerCameraInputI const& camera, int frame)
{
    switch (store.focalLengthMode()) {
    case FocalLengthMode::CAMERA_FOCAL_LENGTH:
        return math::getFocalLength(camera.projection(frame));
    case FocalLengthMode::STATIC_FOCAL_LENGTH:
        return store.staticFocalLength();
    case FocalLengthMode::ZOOM_FOCAL_LENGTH:
        return store.zoomFocalLengthAt(frame);
    }
    // A mode outside the three yields 0, which usableFocalLength rejects.
    return 0.0f;
}

bool usableFocalLength(float focalLength)
{
    // NaN, infinities, zero and negative lengths all fail.
    return std::isfinite(focalLength) && focalLength > 0.0f;
}

// True only for a usable length whose projection, built from the camera's, is finite and has a
// finite inverse.
bool focalLengthProjects(glm::mat4 const& cameraProjection, float focalLength)
{
    if (!usableFocalLength(focalLength)) {
        return false;
    }
    const glm::mat4 projection = math::setFocalLength(cameraProjection, focalLength);
    return isFinite(projection) && isFinite(glm::inverse(projection));
}

bool storedFocalLengthsProject(SolidWatchResultsStorageI const& store, TrackerCameraInputI const& camera)
{
    switch (store.focalLengthMode()) {
    case FocalLengthMode::CAMERA_FOCAL_LENGTH:
        // In this mode the camera's projections are used unchanged, so there is no stored length
        // to check.
        return true;
    case FocalLengthMode::STATIC_FOCAL_LENGTH:
        // The static length is checked against frame 0's projection only.
        return focalLengthProjects(camera.projection(0), store.staticFocalLength());
    case FocalLengthMode::ZOOM_FOCAL_LENGTH:
        // The default zoom length is checked first, against frame 0. Each tracked frame's length
        // is then checked against that frame's projection, and the first failure returns false.
        if (!focalLengthProjects(camera.projection(0), store.getDefaultZoomFocalLength())) {
            return false;
        }
        for (int frame : store.trackframes()) {
            if (!focalLengthProjects(camera.projection(frame), store.zoomFocalLengthAt(frame))) {
                return false;
            }
        }
        return true;
    }
    // A mode outside the three projects with a focal length of 0.
    return false;
}

glm::mat4 projectionWithModeFocalLength(SolidWatchResultsStorageI const& store, TrackerCameraInputI const& camera,
                                        int frame)
{
    const glm::mat4 projection = camera.projection(frame);
    // Camera mode returns the projection as is, rather than rebuilding it from its own focal
    // length.
    if (store.focalLengthMode() == FocalLengthMode::CAMERA_FOCAL_LENGTH) {
        return projection;
    }
    return math::setFocalLength(projection, focalLengthOfMode(store, camera, frame));
}

glm::mat4 setBBoxBasedNearAndFar(glm::mat4 const& projection, std::pair<glm::vec3, glm::vec3> const& box,
                                 glm::mat4 const& modelView)
{
    // The box of no points would place near and far at infinity.
    if (!boxHasPoints(box)) {
        return projection;
    }
    glm::vec3 lo(std::numeric_limits<float>::max());
    glm::vec3 hi(std::numeric_limits<float>::lowest());
    // Each bit of the corner index picks the upper bound on one axis: corner 5 (binary 101) takes
    // x and z from box.second and y from box.first. The eight corners are moved into camera space,
    // and lo and hi become their camera-space bounds.
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 p((corner & 1) ? box.second.x : box.first.x, (corner & 2) ? box.second.y : box.first.y,
                          (corner & 4) ? box.second.z : box.first.z);
        const glm::vec3 inCamera(modelView * glm::vec4(p, 1.0f));
        lo = glm::min(lo, inCamera);
        hi = glm::max(hi, inCamera);
    }
    // The depth terms multiply far by near: planes beyond the float range (a box too deep or too far
    // away) leave the camera's own, so the projection stays finite.
    const glm::mat4 fitted = math::setBBoxBasedNearAndFar(projection, {lo, hi});
    return isFinite(fitted) ? fitted : projection;
}

glm::mat4 centerModelMat(geo::Geo const& geo, glm::mat4 const& projection, glm::mat4 const& view)
{
    return utils::centerGeo(geo, projection, view);
}

glm::mat4 finiteCenterModelMat(geo::Geo const& geo, glm::mat4 const& projection, glm::mat4 const& view,
                               checks::Check const& check)
{
    const glm::mat4 centred = centerModelMat(geo, projection, view);
    // Whether the centred matrix is finite goes to checks::require together with the caller's
    // check, and the matrix is returned once that call returns.
    checks::require(isFinite(centred), check);
    return centred;
}

bool switchFocalLengthMode(SolidWatchResultsStorageI& store, TrackerCameraInputI const& camera, FocalLengthMode mode)
{
    // Static and zoom modes both start from the focal length of frame 0's camera projection. A
    // mode outside the three leaves the store as it was and returns false.
    switch (mode) {
    case FocalLengthMode::CAMERA_FOCAL_LENGTH:
        store.setCameraFocalLengthMode();
        return true;
    case FocalLengthMode::STATIC_FOCAL_LENGTH:
        store.setStaticFocalLengthMode(math::getFocalLength(camera.projection(0)));
        return true;
    case FocalLengthMode::ZOOM_FOCAL_LENGTH:
        store.setZoomFocalLengthMode(math::getFocalLength(camera.projection(0)));
        return true;
    }
    return false;
}

std::vector<TrackedPose> repositionedPoses(SolidWatchResultsStorageI const& store, TrackerCameraInputI const& camera,
                                           float ratio)
{
    std::vector<TrackedPose> poses;
    // One pose per tracked frame, in the store's trackframes order, each model matrix scaled by
    // `ratio` through math::scaleTransformation with that frame's view.
    for (int frame : store.trackframes()) {
        poses.push_back({frame, math::scaleTransformation(camera.view(frame), store.modelMatAt(frame), ratio)});
    }
    return poses;
}

void requireStoredFocalLengthsProject(bool project, unsigned version)
{
    // A false result becomes a SerializationException carrying `version`.
    if (!project) {
        throw exceptions::SerializationException(version, "a focal length of the results store does not project");
    }
}

bool isFinite(glm::mat4 const& matrix)
{
    // All 16 entries are checked, indexed column first as glm stores them, and a single NaN or
    // infinity makes the matrix non-finite.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            if (!std::isfinite(matrix[column][row])) {
                return false;
            }
        }
    }
    return true;
}

bool isFinite(glm::vec3 const& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool isFinite(glm::vec2 const& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

} // namespace wn::detail
