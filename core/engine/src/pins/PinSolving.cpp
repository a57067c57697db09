// Pins as solver correspondences and the pin solve of one frame.
#include "wn/detail/PinSolving.h"

#include "cn/pnp/RigidStudmarkSolver.h"

namespace wn {

// Appends to whatever the vectors already hold. Pins whose surface point does not resolve are
// skipped in every output, so the vectors stay aligned index for index. `surfacePoints` may be
// null.
void decomposePins(geo::Geo const& geo, std::vector<Pin> const& pins, std::vector<glm::vec2>& imgPoints,
                   std::vector<glm::vec3>& objPoints, std::vector<geo::SurfacePoint>* surfacePoints)
{
    // Reserves for the case where every pin resolves.
    imgPoints.reserve(imgPoints.size() + pins.size());
    objPoints.reserve(objPoints.size() + pins.size());
    if (surfacePoints != nullptr) {
        surfacePoints->reserve(surfacePoints->size() + pins.size());
    }
    for (Pin const& pin : pins) {
        const std::optional<glm::vec3> point = geo::getSurfacePoint(geo, pin.surfacePoint());
        if (!point) {
            continue;
        }
        imgPoints.push_back(pin.imgPos());
        objPoints.push_back(*point);
        if (surfacePoints != nullptr) {
            surfacePoints->push_back(pin.surfacePoint());
        }
    }
}

namespace detail {

// Keeps the enabled pins in their original order.
std::vector<Pin> pins2enabledPins(std::vector<Pin> const& pins)
{
    std::vector<Pin> enabled;
    for (Pin const& pin : pins) {
        if (pin.enabled()) {
            enabled.push_back(pin);
        }
    }
    return enabled;
}

// Each matching pairs an enabled pin's image position with its surface point, unresolved or not.
std::vector<mw::solver::Matching> pins2matchings(std::vector<Pin> const& pins)
{
    std::vector<mw::solver::Matching> matchings;
    for (Pin const& pin : pins) {
        if (pin.enabled()) {
            matchings.push_back({pin.imgPos(), pin.surfacePoint()});
        }
    }
    return matchings;
}

// A solver is built for each call from the camera matrices and the flags in `fixedDofs`.
glm::mat4 solvePnP(std::vector<glm::vec2> const& imgPoints, std::vector<glm::vec3> const& objPoints,
                   cn::scene::Mvp const& mvp, std::vector<bool> const& fixedDofs)
{
    const cn::pnp::RigidStudmarkSolver solver(mvp, fixedDofs);
    return solver.findTransformation(imgPoints, objPoints);
}

// Only pins that are enabled and whose surface points resolve reach the solver.
glm::mat4 computeTransform(std::vector<Pin> const& pins, geo::Geo const& geo, cn::scene::Mvp const& mvp,
                           std::vector<bool> const& fixedDofs)
{
    std::vector<glm::vec2> imgPoints;
    std::vector<glm::vec3> objPoints;
    decomposePins(geo, pins2enabledPins(pins), imgPoints, objPoints);
    return solvePnP(imgPoints, objPoints, mvp, fixedDofs);
}

} // namespace detail
} // namespace wn
