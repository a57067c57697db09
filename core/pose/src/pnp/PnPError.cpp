// Reprojection residuals of a rigid pose and their derivatives by the pose and the focal length.
#include "solvers/rigid/PnPError.h"

#include <cmath>

#include "cn/pnp/detail/RotationMath.h"

namespace solvers::rigid {
namespace {

// 2^-23: the smallest magnitude of w that a projection is divided by.
constexpr double kMinW = 1.1920928955078125e-07;

// Keeps the sign of w while raising its magnitude to at least kMinW; zero gives +kMinW. Example: w
// = -1e-9 becomes -kMinW.
double clampW(double w)
{
    if (std::abs(w) >= kMinW)
        return w;
    return w < 0.0 ? -kMinW : kMinW;
}

} // namespace

// Column 3 * i + j of row k holds dR/dp_k at row i, column j of R; glm indexes the column first,
// so that value lands in d[k][j][i].
ModelDifferential::ModelDifferential(const cv::Mat_<double>& jacobian)
{
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                d[k][j][i] = jacobian(k, 3 * i + j);
        }
    }
}

void fillPnPErrorAndJacobian(std::span<double> residuals, lm::detail::MatrixCv<double>* poseJacobian,
                             lm::detail::MatrixCv<double>* focalColumn, const std::vector<glm::vec3>& objectPoints,
                             const std::vector<glm::vec2>& imagePoints, const lm::ParametersFixer& fixer,
                             const glm::dmat4& view, const glm::dmat4& projection, std::optional<double> focalLength,
                             const glm::dvec3& rotation, const glm::dvec3& translation, bool rodrigues)
{
    // An override sets both diagonal entries and keeps their ratio: entries 1000 and 1500 give
    // aspect 1.5, and focal length 2000 then sets 2000 and 3000.
    const double aspect = projection[1][1] / projection[0][0];
    glm::dmat4 p = projection;
    if (focalLength) {
        p[0][0] = *focalLength;
        p[1][1] = *focalLength * aspect;
    }

    cn::pnp::detail::RotationJacobian rotationJacobian;
    // The rotation derivatives are computed only when a pose Jacobian is requested.
    const glm::dmat3 r =
        cn::pnp::detail::rotationMatrix(rotation, rodrigues, poseJacobian ? &rotationJacobian : nullptr);
    glm::dmat4 model(r);
    model[3] = glm::dvec4(translation, 1.0);
    const glm::dmat4 modelView = view * model;
    const glm::dmat4 clip = p * modelView;
    const glm::dmat4 projectedView = p * view;

    // Per pose column: the full parameter index and, for rotations, dR/dp.
    struct Column {
        std::size_t param;
        glm::dmat3 dr;
    };
    std::vector<Column> columns;
    if (poseJacobian) {
        const ModelDifferential differential(cv::Mat_<double>(cv::Mat(rotationJacobian, false)));
        columns.resize(static_cast<std::size_t>(poseJacobian->cols));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // Pose columns are the free parameters in order; fixer maps each one to its full
            // index, where 0 to 2 are rotation and 3 to 5 translation.
            columns[c].param = fixer.notFixedToAllIdx(c);
            if (columns[c].param < 3)
                columns[c].dr = differential.d[columns[c].param];
        }
    }

    for (std::size_t i = 0; i < objectPoints.size(); ++i) {
        const glm::dvec4 x(glm::dvec3(objectPoints[i]), 1.0);
        const glm::dvec4 h = clip * x;
        const double w = clampW(h.w);
        const int row = static_cast<int>(2 * i);
        // Rows 2i and 2i+1 hold the projected x and y after division by w, minus the image point.
        residuals[2 * i] = h.x / w - imagePoints[i].x;
        residuals[2 * i + 1] = h.y / w - imagePoints[i].y;

        if (poseJacobian) {
            double* ju = (*poseJacobian)[row];
            double* jv = (*poseJacobian)[row + 1];
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const std::size_t k = columns[c].param;
                // dh is the derivative of h. For a rotation parameter it is P·V applied to dR·x
                // with w 0; for a translation it is the matching column of P·V, because x.w is 1.
                const glm::dvec4 dh = k < 3 ? projectedView * glm::dvec4(columns[c].dr * glm::dvec3(x), 0.0)
                                            : projectedView[static_cast<int>(k - 3)];
                // Quotient rule on h.x / w and h.y / w, using the clamped w.
                ju[c] = (dh.x - h.x * dh.w / w) / w;
                jv[c] = (dh.y - h.y * dh.w / w) / w;
            }
        }
        if (focalColumn) {
            // Only p[0][0] and p[1][1] depend on the focal length, as f and f·aspect, and h.w does
            // not, so the derivatives are a.x / w and a.y·aspect / w.
            const glm::dvec4 a = modelView * x;
            (*focalColumn)(row, 0) = a.x / w;
            (*focalColumn)(row + 1, 0) = a.y * aspect / w;
        }
    }
}

} // namespace solvers::rigid
