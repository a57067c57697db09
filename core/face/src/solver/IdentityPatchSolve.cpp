// Pins of the patch model from the pins of the face solver.
#include "mw/solver/IdentityPatchSolve.h"

#include "mw/model/MFModel.h"
#include "mw/model/PatchModel.h"
#include "wn/Exceptions.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace mw::solver {
namespace {

// The surface point's position on the geometry, blended in double precision.
glm::dvec3 surfacePosition(wn::geo::Geo const& geo, wn::geo::SurfacePoint const& point)
{
    // Blends the three corner points with the barycentric weights.
    glm::dvec3 p(0.0);
    for (int j = 0; j < 3; ++j) {
        p += static_cast<double>(point.bar[j]) * glm::dvec3(geo.point(point.pointIds[j]));
    }
    return p;
}

} // namespace

namespace detail {

std::vector<model::detail::Pin> buildPatchPins(model::MFModel const& model, wn::utils::View<double const> args,
                                               model::MFModel const* expressionModel,
                                               std::vector<wn::utils::View<double const>> const& expressionArgs,
                                               wn::geo::Geo const& geo, std::vector<KeyFrameMatchings> const& keyFrames)
{
    // Expression arguments are indexed by key frame position, so there must be one for each key
    // frame.
    WN_CHECK_ARGUMENT(expressionModel == nullptr || expressionArgs.size() >= keyFrames.size());
    // Every surface point is validated before any pin is built, so an invalid one throws with
    // nothing half-done.
    for (KeyFrameMatchings const& keyFrame : keyFrames) {
        for (Matching const& matching : keyFrame.matchings) {
            WN_CHECK_ARGUMENT(wn::geo::surfacePointValid(geo, matching.surfacePoint));
        }
    }
    std::vector<model::detail::Pin> pins;
    for (std::size_t k = 0; k < keyFrames.size(); ++k) {
        KeyFrameMatchings const& keyFrame = keyFrames[k];
        if (keyFrame.matchings.empty()) {
            continue;
        }
        const glm::mat4 modelView = keyFrame.mvp.view * keyFrame.mvp.model;
        const glm::mat4 inverseMvp = glm::inverse(keyFrame.mvp.projection * modelView);
        // The camera position in model space, taken from the translation column of the inverse
        // model-view.
        const glm::vec3 origin(glm::inverse(modelView)[3]);
        for (Matching const& matching : keyFrame.matchings) {
            // The position starts at the rest surface, then the main model is applied, then the
            // expression model for this key frame.
            glm::dvec3 position = surfacePosition(geo, matching.surfacePoint);
            applySurfacePoint(model, args, matching.surfacePoint, position);
            if (expressionModel != nullptr) {
                applySurfacePoint(*expressionModel, expressionArgs[k], matching.surfacePoint, position);
            }
            // Each ray runs from the camera origin through the image point unprojected at depth 1.
            const glm::vec3 direction = glm::normalize(unProject(inverseMvp, matching.imagePoint) - origin);
            // Every pin gets weight 1.0.
            pins.push_back({matching.surfacePoint, glm::dvec3(direction), glm::dvec3(origin), position, 1.0});
        }
    }
    return pins;
}

glm::vec3 unProject(glm::mat4 const& m, glm::vec2 const& imagePoint)
{
    // The image point is unprojected at clip depth 1 and then divided by w.
    const glm::vec4 h = m * glm::vec4(imagePoint, 1.0f, 1.0f);
    return glm::vec3(h) / h.w;
}

// Each of the three corner vertices is evaluated with the current p. The results are blended by
// barycentric weight, and p is overwritten with the blend.
void applySurfacePoint(model::MFModel const& model, wn::utils::View<double const> args,
                       wn::geo::SurfacePoint const& point, glm::dvec3& p)
{
    glm::dvec3 result(0.0);
    for (int j = 0; j < 3; ++j) {
        result += static_cast<double>(point.bar[j]) * model.apply(args, point.pointIds[j], p);
    }
    p = result;
}

} // namespace detail

template <class ExpressionArgs>
model::PatchArgs solveIdentityPatchModel(model::PatchModel const& patchModel, model::MFModel const& model,
                                         wn::utils::View<double const> args, model::MFModel const* expressionModel,
                                         std::vector<ExpressionArgs> const& expressionArgs, wn::geo::Geo const& geo,
                                         std::vector<KeyFrameMatchings> const& keyFrames,
                                         model::PatchModelSolverParameters const& parameters)
{
    // Each expression entry is turned into a read-only view for buildPatchPins.
    const std::vector<wn::utils::View<double const>> views(expressionArgs.begin(), expressionArgs.end());
    return patchModel.solveForPins(detail::buildPatchPins(model, args, expressionModel, views, geo, keyFrames),
                                   parameters);
}

// These are the two argument kinds used by callers: owned global arguments and views.
template model::PatchArgs solveIdentityPatchModel<model::GlobalArgs>(
    model::PatchModel const&, model::MFModel const&, wn::utils::View<double const>, model::MFModel const*,
    std::vector<model::GlobalArgs> const&, wn::geo::Geo const&, std::vector<KeyFrameMatchings> const&,
    model::PatchModelSolverParameters const&);
template model::PatchArgs solveIdentityPatchModel<wn::utils::View<double const>>(
    model::PatchModel const&, model::MFModel const&, wn::utils::View<double const>, model::MFModel const*,
    std::vector<wn::utils::View<double const>> const&, wn::geo::Geo const&, std::vector<KeyFrameMatchings> const&,
    model::PatchModelSolverParameters const&);

// Without a patch model, empty patch arguments are returned.
model::PatchArgs solveIdentityPatchModel(FaceModelInfo const& info, wn::geo::Geo const& geo,
                                         std::vector<KeyFrameMatchings> const& keyFrames,
                                         model::PatchModelSolverParameters const& parameters)
{
    if (info.patchModel == nullptr) {
        return {};
    }
    // The views point into info's key frame arguments, so they are only valid while info is alive.
    std::vector<wn::utils::View<double const>> expressionArgs;
    for (model::FaceModelArgs const& entry : info.keyFrameArgs) {
        expressionArgs.push_back(entry.global());
    }
    return solveIdentityPatchModel(*info.patchModel, info.model.get(), info.args.global(), info.expressionModel,
                                   expressionArgs, geo, keyFrames, parameters);
}

} // namespace mw::solver
