// The 3-D surface-mask painter: finds the faces of a geometry that a round brush reaches on screen.
#pragma once

#include "corvane/wn/FacesSet.h"
#include "corvane/wn/Geo.h"
#include "math/Mat4F.h"
#include "math/Vec.h"

namespace corvane::wn {

class SurfaceMaskPaint {
public:
    // A painter over its own copy of `geo`, deleted when `lifetime` terminates.
    SurfaceMaskPaint(Geo geo, const utils::Lifetime& lifetime);

    const Geo& geo() const { return geo_; }
    // The core handle, for passing to the core.
    wn_Mask3dPaint* toImplPointer() const { return impl_.resource(); }

    // The faces within `radius` pixels of `centre` among those visible in the image rectangle through
    // projection × (view × model); back faces are skipped with `backfaceCulling`, and `orthographic`
    // tests facing against one viewing direction. The set belongs to `lifetime`.
    FacesSet paint(const math::Mat4F& view, const math::Mat4F& model, const math::Mat4F& projection,
                   const math::Vec2F& centre, float minX, float minY, float maxX, float maxY, float radius,
                   bool orthographic, bool backfaceCulling, const utils::Lifetime& lifetime) const;

private:
    Geo geo_;
    utils::Allocated<wn_Mask3dPaint*> impl_;
};

} // namespace corvane::wn
