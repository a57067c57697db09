// The pose parameter vector of the rigid solvers and its conversions to and from model matrices.
#include "cn/pnp/PoseParameters.h"

#include <opencv2/calib3d.hpp>

#include "cn/pnp/detail/RotationMath.h"
#include "wn/math/EulerAngles.h"

namespace cn::pnp {

// Rodrigues unless the three rotation flags disagree; missing flags count as free. Example: {true,
// false, false} gives false, the Euler angles, while {true, true, true} gives true.
bool shouldUseRodrigues(const std::vector<bool>& fixedDoF)
{
    if (fixedDoF.empty())
        return true;
    auto flag = [&](std::size_t i) { return i < fixedDoF.size() && fixedDoF[i]; };
    return flag(0) == flag(1) && flag(1) == flag(2);
}

namespace detail {

glm::mat4 rotationTranslationVecToMatrix(const double* params, bool rodrigues)
{
    // params holds rotation in 0 to 2 and translation in 3 to 5; the matrix is built in double and
    // narrowed to float at the end.
    const glm::dmat3 r = rotationMatrix(glm::dvec3(params[0], params[1], params[2]), rodrigues, nullptr);
    glm::dmat4 m(r);
    m[3] = glm::dvec4(params[3], params[4], params[5], 1.0);
    return glm::mat4(m);
}

void matrixToRotationTranslationVec(const glm::mat4& model, bool rodrigues, double* out)
{
    if (rodrigues) {
        cv::Matx33d r;
        // glm is column-major, so model[col][row] fills the OpenCV matrix row by row.
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                r(row, col) = model[col][row];
        }
        cv::Vec3d vector;
        cv::Rodrigues(r, vector);
        for (int k = 0; k < 3; ++k)
            out[k] = vector[k];
    } else {
        // The translation from this call is not used: both branches take it from the model's
        // fourth column below.
        const auto [angles, translation] = wn::math::toEulerAnglesAndTranslation(model);
        for (int k = 0; k < 3; ++k)
            out[k] = angles[k];
    }
    for (int k = 0; k < 3; ++k)
        out[3 + k] = model[3][k];
}

} // namespace detail
} // namespace cn::pnp
