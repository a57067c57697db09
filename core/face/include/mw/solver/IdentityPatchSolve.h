// The patch refinement after a face solve: every pin becomes a pin of the patch model (the point of the
// deformed face it holds and the camera ray through its pixel, in model coordinates), and the patch
// model solves the patch arguments that move those points onto their rays.
#pragma once

#include "mw/model/FaceModelArgs.h"
#include "mw/solver/FaceModelInfo.h"
#include "mw/solver/Matching.h"
#include "wn/utils/View.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace wn::geo {
class Geo;
struct SurfacePoint;
} // namespace wn::geo

namespace mw::model {
class PatchModel;
struct PatchModelSolverParameters;
namespace detail {
struct Pin;
}
} // namespace mw::model

namespace mw::solver {

// Empty patch arguments, and no pins built, without a patch model in the description; otherwise the
// solve below over the description's models and global arguments.
model::PatchArgs solveIdentityPatchModel(FaceModelInfo const& info, wn::geo::Geo const& geo,
                                         std::vector<KeyFrameMatchings> const& keyFrames,
                                         model::PatchModelSolverParameters const& parameters);

// The patch model's solve for the pins of detail::buildPatchPins. `expressionArgs` is indexed by keyframe
// and read only with an expression model; its elements are model::GlobalArgs or views of them.
template <class ExpressionArgs>
model::PatchArgs solveIdentityPatchModel(model::PatchModel const& patchModel, model::MFModel const& model,
                                         wn::utils::View<double const> args, model::MFModel const* expressionModel,
                                         std::vector<ExpressionArgs> const& expressionArgs, wn::geo::Geo const& geo,
                                         std::vector<KeyFrameMatchings> const& keyFrames,
                                         model::PatchModelSolverParameters const& parameters);

namespace detail {

// The pins of the patch solve, by keyframe then matching: the surface point, the camera centre and the
// unit direction of the ray through the pin's pixel, and the surface point on the face of `args` (and of
// the keyframe's expression arguments with an expression model), all in model coordinates. Throws
// std::invalid_argument for a surface point that is not valid on the geometry, or too few expression
// arguments.
std::vector<model::detail::Pin> buildPatchPins(model::MFModel const& model, wn::utils::View<double const> args,
                                               model::MFModel const* expressionModel,
                                               std::vector<wn::utils::View<double const>> const& expressionArgs,
                                               wn::geo::Geo const& geo,
                                               std::vector<KeyFrameMatchings> const& keyFrames);

// M (x, y, 1, 1), divided by its w.
glm::vec3 unProject(glm::mat4 const& m, glm::vec2 const& imagePoint);

// p replaced by the blend over the surface point's vertices of p moved by each vertex's displacement
// under the model's arguments (plus its base offset).
void applySurfacePoint(model::MFModel const& model, wn::utils::View<double const> args,
                       wn::geo::SurfacePoint const& point, glm::dvec3& p);

} // namespace detail
} // namespace mw::solver
