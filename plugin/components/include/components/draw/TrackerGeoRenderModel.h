// The overlay's view of one core tracker: every answer is read from the tracker when asked. The
// geometry and its point lists are made in the lifetime given, so they outlive a tracker that lives
// for less. Valid only while the tracker is alive; used on the thread that holds it.
#pragma once

#include "components/draw/GeoRenderModel.h"
#include "corvane/wn/SolidWatch.h"
#include "utils/Lifetime.h"

#include <utility>

namespace components::draw {

class TrackerGeoRenderModel : public GeoRenderModel {
public:
    // Does not own the tracker.
    TrackerGeoRenderModel(corvane::wn::Tracker& tracker, ::utils::Lifetime lifetime)
        : tracker_(tracker), lifetime_(std::move(lifetime))
    {
    }

    // The three fail with utils::NullReferenceException when the tracker has no geometry.
    corvane::wn::Geo geo(::utils::Frame frame) override;
    corvane::wn::Vec3List geoNormalsAt(::utils::Frame frame) override;
    corvane::wn::Vec3List geoVerticesAt(::utils::Frame frame) override;
    bool ignoreSurfaceMask() override { return tracker_.ignoreSurfaceMask(); }
    std::unordered_set<std::int32_t> ignoredFaces() override { return tracker_.ignoredFaces(); }
    math::Mat4F modelMat(::utils::Frame frame) override { return tracker_.modelMat(frame); }
    std::vector<corvane::wn::ProjectedPin> pins(::utils::Frame frame) override { return tracker_.pins(frame); }
    math::Mat4F projectionMat(::utils::Frame frame) override { return tracker_.projectionMat(frame); }
    // Whatever the frame: the geometry is the same for every frame.
    bool shouldRender(::utils::Frame) override { return tracker_.hasGeo(); }
    math::Mat4F viewMat(::utils::Frame frame) override { return tracker_.viewMat(frame); }

private:
    corvane::wn::Tracker& tracker_;
    ::utils::Lifetime lifetime_;
};

} // namespace components::draw
