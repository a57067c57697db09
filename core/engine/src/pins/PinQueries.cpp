// Pins and surface points on one frame of a posed geometry.
#include "wn/detail/PinQueries.h"

#include "wn/detail/Projector.h"

#include <glm/vec4.hpp>

namespace wn::detail {

// Returns null when the index is past the end or the surface point is not valid on this geometry.
// Otherwise it returns the stored pin, with the projection as fallback position.
std::optional<Pin> pinOnFrame(AnimatedPinsStorage const& pins, int frame, std::size_t i, cn::scene::Mvp const& mvp,
                              geo::Geo const& geometry)
{
    if (i >= pins.pinsCount() || !geo::surfacePointValid(geometry, pins.pins[i].surfacePoint)) {
        return std::nullopt;
    }
    return pins.pin(frame, i, Projector(geometry, mvp));
}

// Pins rejected by `pinOnFrame` are skipped, so output positions need not equal pin indices. Each
// entry holds the stored or fallback image position, the current projection, the object-space
// point and the enabled flag.
std::vector<ProjectedPin> projectPins(AnimatedPinsStorage const& pins, int frame, cn::scene::Mvp const& mvp,
                                      geo::Geo const& geometry)
{
    const Projector projector(geometry, mvp);
    std::vector<ProjectedPin> projected;
    projected.reserve(pins.pinsCount());
    for (std::size_t i = 0; i < pins.pinsCount(); ++i) {
        const std::optional<Pin> pin = pinOnFrame(pins, frame, i, mvp, geometry);
        if (!pin) {
            continue;
        }
        // The dereference relies on the validity check already made in `pinOnFrame`.
        const glm::vec3 objectPoint = *geo::getSurfacePoint(geometry, pin->surfacePoint());
        projected.emplace_back(pin->imgPos(), projector(pin->surfacePoint()), objectPoint, pin->enabled());
    }
    return projected;
}

// Divides by w after the model transform, which leaves the point unchanged for an affine model
// where w stays 1.
std::optional<glm::vec3> pointFromSurface(geo::Geo const& geometry, glm::mat4 const& model, geo::SurfacePoint const& sp)
{
    const std::optional<glm::vec3> point = geo::getSurfacePoint(geometry, sp);
    if (!point) {
        return std::nullopt;
    }
    const glm::vec4 world = model * glm::vec4(*point, 1.0f);
    return glm::vec3(world) / world.w;
}

// The point becomes the translation column under an identity rotation. With an identity model and
// point (1, 2, 3), the result is a pure translation by (1, 2, 3).
std::optional<glm::mat4> modelOrientedPointFromSurface(geo::Geo const& geometry, glm::mat4 const& model,
                                                       geo::SurfacePoint const& sp)
{
    const std::optional<glm::vec3> point = geo::getSurfacePoint(geometry, sp);
    if (!point) {
        return std::nullopt;
    }
    glm::mat4 atPoint(1.0f);
    atPoint[3] = glm::vec4(*point, 1.0f);
    return model * atPoint;
}

// As above, but the surface's normal basis fills the rotation part. Null is returned if either the
// point or the basis cannot be found.
std::optional<glm::mat4> normalBaseOrientedPointFromSurface(geo::Geo const& geometry, glm::mat4 const& model,
                                                            geo::SurfacePoint const& sp)
{
    const std::optional<glm::vec3> point = geo::getSurfacePoint(geometry, sp);
    if (!point) {
        return std::nullopt;
    }
    const std::optional<glm::mat3> basis = geo::getNormalOrientation(geometry, sp);
    if (!basis) {
        return std::nullopt;
    }
    glm::mat4 atPoint(*basis);
    atPoint[3] = glm::vec4(*point, 1.0f);
    return model * atPoint;
}

} // namespace wn::detail
