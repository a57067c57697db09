// The per-feature tests of the filters.
#include "tracking/features/FeatureCheckers.h"

#include <cmath>

#include "cn/scene/Geometer.h"
#include "tracking/pipeline/GeoProcessor.h"

namespace tracking::features {
namespace {

// The value rounded half away from zero (as x ± 0.49999997 truncated), as a float still, so that
// its range can be tested before it becomes an int.
float roundedCoordinate(float value)
{
    return std::trunc(value + std::copysign(0.49999997f, value));
}

} // namespace

bool OnObjectFeatureChecker::operator()(glm::vec2 const& point) const
{
    // Only the face under the point is wanted: the geometer answers the cell's id without a position.
    const std::uint64_t face = processedGeo.geometer().unproject(point, nullptr, nullptr);
    return face != cn::scene::NO_FACE_HIT && !processedGeo.processor().ignoredFaces().contains(face);
}

bool MaskFeatureChecker::operator()(glm::vec2 const& point) const
{
    if (mask.empty())
        return false;
    const float column = roundedCoordinate(point.x);
    const float row = roundedCoordinate(point.y);
    // Outside the mask (a NaN coordinate included) nothing is masked.
    if (!(column >= 0.0f && row >= 0.0f && column < static_cast<float>(mask.cols) &&
          row < static_cast<float>(mask.rows)))
        return true;
    const float value = mask(static_cast<int>(row), static_cast<int>(column));
    return inverted ? value != 0.0f : value == 0.0f;
}

bool ErrorFeatureChecker::operator()(wn::geo::SurfacePoint const& surfacePoint, glm::vec2 const& imagePoint) const
{
    glm::vec3 position(0.0f);
    if (!wn::geo::getSurfacePoint(geo, surfacePoint, position))
        return false;
    const glm::vec4 h = matrix * glm::vec4(position, 1.0f);
    const glm::vec2 projected(h.x / h.w, h.y / h.w);
    const glm::vec2 d = projected - imagePoint;
    return maxError > std::sqrt(d.x * d.x + d.y * d.y);
}

} // namespace tracking::features
