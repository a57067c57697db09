// How the overlay reads a tracked model: its geometry, pose, camera, surface mask and pins at a layer
// frame. The rigid tracker effect implements it.
#pragma once

#include "corvane/wn/Geo.h"
#include "corvane/wn/Values.h"
#include "corvane/wn/Vec3List.h"
#include "math/Mat4F.h"
#include "utils/Frame.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace components::draw {

class GeoRenderModel {
public:
    virtual ~GeoRenderModel() = default;

    // Never absent.
    virtual corvane::wn::Geo geo(::utils::Frame frame) = 0;
    virtual corvane::wn::Vec3List geoNormalsAt(::utils::Frame frame) = 0;
    virtual corvane::wn::Vec3List geoVerticesAt(::utils::Frame frame) = 0;
    // The tracker ignores its surface mask.
    virtual bool ignoreSurfaceMask() = 0;
    // The surface mask, as face ids flat across meshes.
    virtual std::unordered_set<std::int32_t> ignoredFaces() = 0;
    // Model to world: the tracked pose.
    virtual math::Mat4F modelMat(::utils::Frame frame) = 0;
    // In image coordinates, y up.
    virtual std::vector<corvane::wn::ProjectedPin> pins(::utils::Frame frame) = 0;
    // Camera projection onto the layer's image, y up.
    virtual math::Mat4F projectionMat(::utils::Frame frame) = 0;
    // There is something to draw.
    virtual bool shouldRender(::utils::Frame frame) = 0;
    // World to camera.
    virtual math::Mat4F viewMat(::utils::Frame frame) = 0;
};

} // namespace components::draw
