// The camera of a tracker over a results store: the focal length of the store's mode, the projection
// that carries it, near and far fitted to the geometry, centring, mode switches and moving poses for
// a new geometry scale. Free functions over the store and the camera input, so that every tracker
// that keeps its focal lengths in such a store shares them.
#pragma once

#include "wn/FocalLengthMode.h"
#include "wn/SolidWatchResultsStorageI.h"
#include "wn/TrackerCameraInputI.h"
#include "wn/detail/TrackerCheck.h"
#include "wn/geo/Geo.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <utility>
#include <vector>

namespace wn::detail {

// CAMERA: the camera's focal length at the frame; STATIC: the store's static value; ZOOM: the
// store's zoom value at the frame; 0 for any other mode value.
float focalLengthOfMode(SolidWatchResultsStorageI const& store, TrackerCameraInputI const& camera, int frame);

// A focal length in pixels that projects at all: a NaN, infinite, zero or negative one turns poses
// fitted with it into NaN or sends them far off.
bool usableFocalLength(float focalLength);

// Whether the camera's projection with `focalLength` put in is finite, and so is its inverse, which
// casts the rays of pins and solves poses: a usable focal length whose square leaves the float range
// (3e38, 1e-45) gives an infinite or a singular projection.
bool focalLengthProjects(glm::mat4 const& cameraProjection, float focalLength);

// Whether every focal length the store's mode holds projects with the camera: the static value and the
// zoom default at frame 0, where the modes start from, and the zoom value of every tracked frame at that
// frame. CAMERA mode holds none.
bool storedFocalLengthsProject(SolidWatchResultsStorageI const& store, TrackerCameraInputI const& camera);

// A project state whose results store holds a focal length that does not project (`project` false) is
// refused: throws exceptions::SerializationException for the class version read.
void requireStoredFocalLengthsProject(bool project, unsigned version);

// The camera's projection at the frame with, outside CAMERA mode, the mode's focal length put in
// (aspect kept).
glm::mat4 projectionWithModeFocalLength(SolidWatchResultsStorageI const& store, TrackerCameraInputI const& camera,
                                        int frame);

// P with near and far fitted to the box as `modelView` places it. A box without points (minimum
// above maximum), or planes whose depth terms leave the float range, leave P as it is.
glm::mat4 setBBoxBasedNearAndFar(glm::mat4 const& projection, std::pair<glm::vec3, glm::vec3> const& box,
                                 glm::mat4 const& modelView);

// The model matrix that centres the geometry's box on the camera axis at the depth where it fits.
glm::mat4 centerModelMat(geo::Geo const& geo, glm::mat4 const& projection, glm::mat4 const& view);
// The same for a caller that stores it: a geometry too large for the focal length centres at a depth
// beyond the float range, which fails `check` (checks::require).
glm::mat4 finiteCenterModelMat(geo::Geo const& geo, glm::mat4 const& projection, glm::mat4 const& view,
                               checks::Check const& check);

// Switches the store's mode; STATIC and ZOOM start from the camera's focal length at frame 0. False,
// with nothing changed, for a value outside the three modes.
bool switchFocalLengthMode(SolidWatchResultsStorageI& store, TrackerCameraInputI const& camera, FocalLengthMode mode);

struct TrackedPose {
    int frame;
    glm::mat4 model;
};

// Every tracked frame's pose moved along its camera ray, `ratio` times as far from the camera; the
// store is left as it is.
std::vector<TrackedPose> repositionedPoses(SolidWatchResultsStorageI const& store, TrackerCameraInputI const& camera,
                                           float ratio);

// Whether every element of the matrix or vector is finite.
bool isFinite(glm::mat4 const& matrix);
bool isFinite(glm::vec3 const& v);
bool isFinite(glm::vec2 const& v);

} // namespace wn::detail
