// Patches over the synthetic face: a grid of patches sharing two lines of vertices, each deforming its
// vertices by an affine map of their base position (nine arguments per patch: a translation, then the
// shifts per 10 cm of x and of y), with the offsets also in closed form.
#pragma once

#include "face_testing/PatchGrid.h"
#include "face_testing/SyntheticFace.h"
#include "wn/utils/View.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mw::model {
class Patches;
}

namespace face_testing {

class SyntheticFacePatches {
public:
    static constexpr std::uint64_t ARGS_PER_PATCH = 9;

    SyntheticFacePatches(SyntheticFace const& face, std::uint32_t patchRows, std::uint32_t patchColumns);

    mw::model::Patches patches() const;
    std::uint64_t argsCount() const { return ARGS_PER_PATCH * grid_.patchCount; }
    // The same nine arguments for every patch: a smooth deformation all patches agree on.
    std::vector<double> uniformArgs(glm::dvec3 const& translation, glm::dvec3 const& perX,
                                    glm::dvec3 const& perY) const;

    // The mean of what the patches that hold the vertex make of it.
    glm::dvec3 offset(std::size_t vertex, wn::utils::View<double const> args) const;
    // The blend of the offsets of the surface point's vertices.
    glm::dvec3 offset(wn::geo::SurfacePoint const& point, wn::utils::View<double const> args) const;

private:
    PatchGrid grid_;
    std::vector<glm::dvec2> base_; // per vertex, x and y over 10 cm
};

} // namespace face_testing
