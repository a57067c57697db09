// The public painter owns the pose module's implementation.
#include "wn/Mask3dPaint.h"

#include "geo_processing/Mask3dPaintImpl.h"

#include <utility>

namespace wn {

// The geometry is moved into the implementation, which this painter owns alone through the unique
// pointer.
Mask3dPaint::Mask3dPaint(geo::Geo geo) : impl(std::make_unique<geo_processing::Mask3dPaintImpl>(std::move(geo))) {}

// Defaulted here, where the implementation type is complete, so the unique pointer can destroy it.
Mask3dPaint::~Mask3dPaint() = default;

// Forwards every argument unchanged and returns the implementation's face set as is.
geo::FaceIdSet Mask3dPaint::paint(math::AABBoxF const& viewport, glm::mat4 const& modelView,
                                  glm::mat4 const& projection, bool orthographic, bool cull,
                                  glm::vec2 const& brushCentre, float brushRadius)
{
    return impl->paint(viewport, modelView, projection, orthographic, cull, brushCentre, brushRadius);
}

} // namespace wn
