// Surface points on the deformed face.
#include "mw/solver/SurfaceDeformation.h"

#include "mw/model/MFModel.h"
#include "mw/model/PatchModel.h"
#include "wn/Exceptions.h"
#include "wn/geo/Geo.h"
#include "wn/geo/SurfacePoint.h"

namespace mw::solver {

// Deforms the three vertices of the point's triangle one by one and blends them with the point's
// barycentric weights, so the result lies on the deformed surface rather than being a deformed
// rest position.
glm::dvec3 deformSurfacePoint(model::MFModel const& model, model::PatchModel const* patchModel, wn::geo::Geo const& geo,
                              wn::utils::View<double const> args, wn::utils::View<double const> patchArgs,
                              wn::geo::SurfacePoint const& point, model::MFModel const* expressionModel,
                              wn::utils::View<double const> expressionArgs)
{
    WN_CHECK_ARGUMENT(wn::geo::surfacePointValid(geo, point));
    const bool patches = patchModel != nullptr && !patchArgs.empty();
    glm::dvec3 result(0.0);
    for (int j = 0; j < 3; ++j) {
        const std::size_t vertex = point.pointIds[j];
        glm::dvec3 p = model.apply(args, vertex, glm::dvec3(geo.point(vertex)));
        if (patches) {
            p += patchModel->getVertexOffset(patchArgs, vertex);
        }
        // The expression model acts on the position that already holds the identity deformation
        // and any patch offset.
        if (expressionModel != nullptr) {
            p = expressionModel->apply(expressionArgs, vertex, p);
        }
        // For weights (0.2, 0.3, 0.5) the result is 0.2·p0 + 0.3·p1 + 0.5·p2.
        result += static_cast<double>(point.bar[j]) * p;
    }
    return result;
}

} // namespace mw::solver
