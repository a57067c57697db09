// The pin solver: the new model matrix (and, on request, focal length) that brings pins, points fixed
// on the model surface, onto the image positions the user dragged them to.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "cn/pnp/View.h"
#include "cn/scene/Mvp.h"

namespace cn::pnp {

// Built for one call from the caller's camera bundle (mvp.model is the starting pose) and its
// fixed-degree-of-freedom flags; immutable.
class RigidStudmarkSolver {
public:
    RigidStudmarkSolver(const scene::Mvp& mvp, std::vector<bool> fixedDoF);

    // With nothing fixed: one pin in the current view is shifted into place, two are solved by the
    // two-point construction, two pins over different views move the translation only. Anything
    // else is one plain least-squares run with the solver's flags. No pin in the current view gives
    // the starting model back.
    glm::mat4 findTransformation(const std::vector<View>& views, std::size_t currentView) const;

    // One view of the solver's camera; imagePoints[i] belongs to objectPoints[i].
    glm::mat4 findTransformation(const std::vector<glm::vec2>& imagePoints,
                                 const std::vector<glm::vec3>& objectPoints) const;

    // The focal-length direct search over one view of the solver's camera:
    // (model matrix, focal length in pixels).
    std::pair<glm::mat4, double> findTransformationAndFocalLength(const std::vector<glm::vec2>& imagePoints,
                                                                  const std::vector<glm::vec3>& objectPoints) const;

private:
    std::vector<View> singleView(const std::vector<glm::vec2>& imagePoints,
                                 const std::vector<glm::vec3>& objectPoints) const;

    scene::Mvp mvp_;
    std::vector<bool> fixedDoF_;
};

} // namespace cn::pnp
