// The public 3-D surface-mask painter: the faces of a geometry under a round brush in the image.
#pragma once

#include "wn/geo/FaceIdSet.h"
#include "wn/geo/Geo.h"
#include "wn/math/AABBox.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <memory>

namespace geo_processing {
class Mask3dPaintImpl;
}

namespace wn {

// Keeps its last view's preparation, so one painter serves one thread at a time.
class Mask3dPaint {
public:
    explicit Mask3dPaint(geo::Geo geo);
    ~Mask3dPaint();
    Mask3dPaint(Mask3dPaint const&) = delete;
    Mask3dPaint& operator=(Mask3dPaint const&) = delete;

    // The faces under the brush (centre and radius in image pixels) seen in `viewport` through
    // projection x modelView; back faces are skipped when `cull` is set.
    geo::FaceIdSet paint(math::AABBoxF const& viewport, glm::mat4 const& modelView, glm::mat4 const& projection,
                         bool orthographic, bool cull, glm::vec2 const& brushCentre, float brushRadius);

private:
    std::unique_ptr<geo_processing::Mask3dPaintImpl> impl;
};

} // namespace wn
