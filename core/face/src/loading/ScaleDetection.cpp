// Scale detection: a linear least-squares fit of sampled points, solved through the normal equations.
#include "mw/ScaleDetection.h"

#include "geo_processing/scene/Centering.h"
#include "wn/Exceptions.h"
#include "wn/utils/View.h"

#include <glm/geometric.hpp>
#include <opencv2/core.hpp>

#include <vector>

namespace mw {
namespace {

// Distance between the lowest and highest corners of the points' bounding box.
float bboxDiagonal(wn::geo::Geo const& geo)
{
    const auto [lowest, highest] = geo_processing::scene::calculateBbox(geo.pBegin(), geo.pEnd());
    return glm::length(highest - lowest);
}

float bboxRatio(wn::geo::Geo const& geometry, wn::geo::Geo const& modelGeometry)
{
    // The scale used when the fit cannot be solved.
    return bboxDiagonal(geometry) / bboxDiagonal(modelGeometry);
}

} // namespace

float detectScale(FaceModel const& model, wn::geo::Geo const& geometry, std::size_t samplesCount)
{
    WN_CHECK_ARGUMENT(samplesCount > 0);
    WN_CHECK_ARGUMENT(geometry.pointsCount() > 0);
    // Sample indices are evenly spaced: 1000 points and 300 samples give step 3 and points 0, 3,
    // …, 897.
    const std::size_t step = geometry.pointsCount() / samplesCount;
    wn::geo::Geo const& modelGeometry = model.geo();
    // Each sample also reads the same index of the model's mesh, so the last sampled index must
    // exist there too.
    WN_CHECK_ARGUMENT((samplesCount - 1) * step < modelGeometry.pointsCount());

    model::MFModel const& identity = model.faceMods().model;
    const std::size_t k = identity.argsCount();
    const std::vector<double> zeroArgs(k, 0.0);
    const int rows = static_cast<int>(3 * samplesCount);
    // Each sample gives three rows, point[c] ≈ scale·modelPoint[c] + Σj wj·gradient[j][c]; column
    // 0 is the scale, and the other columns hold one weight per identity argument.
    cv::Mat_<float> a = cv::Mat_<float>::zeros(rows, static_cast<int>(k + 1));
    cv::Mat_<float> b = cv::Mat_<float>::zeros(rows, 1);
    for (std::size_t s = 0; s < samplesCount; ++s) {
        const std::size_t v = s * step;
        // The gradients are taken at zero arguments, so the weights absorb the identity's shape
        // and x(0) holds the scale alone.
        const std::vector<glm::dvec3> gradient = identity.grad(wn::utils::View<double const>(zeroArgs), v);
        glm::vec3 const& modelPoint = modelGeometry.point(v);
        glm::vec3 const& point = geometry.point(v);
        for (int c = 0; c < 3; ++c) {
            const int r = static_cast<int>(3 * s) + c;
            a(r, 0) = modelPoint[c];
            for (std::size_t j = 0; j < k; ++j) {
                a(r, static_cast<int>(1 + j)) = static_cast<float>(gradient[j][c]);
            }
            b(r) = point[c];
        }
    }
    // With fewer points than samples every sample is point 0 and the system is singular.
    cv::Mat_<float> x;
    // Least squares through the normal equations, solved by LU; the call returns false when the
    // system is singular.
    if (cv::solve(a, b, x, cv::DECOMP_LU | cv::DECOMP_NORMAL)) {
        return x(0);
    }
    return bboxRatio(geometry, modelGeometry);
}

} // namespace mw
