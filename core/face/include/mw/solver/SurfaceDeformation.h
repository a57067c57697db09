// Where a surface point of the face mesh lies on the face deformed by its models.
#pragma once

#include "wn/utils/View.h"

#include <glm/vec3.hpp>

namespace wn::geo {
class Geo;
struct SurfacePoint;
} // namespace wn::geo

namespace mw::model {
class MFModel;
class PatchModel;
} // namespace mw::model

namespace mw::solver {

// The barycentric blend of the surface point's three vertices, each moved from its geometry position by
// the main model under `args`, then by the patch model (when given, and `patchArgs` are not empty), then
// by the expression model (when given) under `expressionArgs`. Throws std::invalid_argument for a
// surface point that is not valid on the geometry.
glm::dvec3 deformSurfacePoint(model::MFModel const& model, model::PatchModel const* patchModel, wn::geo::Geo const& geo,
                              wn::utils::View<double const> args, wn::utils::View<double const> patchArgs,
                              wn::geo::SurfacePoint const& point, model::MFModel const* expressionModel,
                              wn::utils::View<double const> expressionArgs);

} // namespace mw::solver
