// Rotation matrices, quaternions and rotation Jacobians of the two rotation parametrisations.
#include "cn/pnp/detail/RotationMath.h"

#include <cmath>

#include <opencv2/calib3d.hpp>

namespace cn::pnp::detail {
namespace {

// cv::Matx33d is indexed (row, col) and glm is column-major, so each entry is written to
// m[col][row].
glm::dmat3 toGlm(const cv::Matx33d& r)
{
    glm::dmat3 m;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            m[col][row] = r(row, col);
    }
    return m;
}

// Derivatives of the Euler-angle rotation matrix with respect to the three angles: 27 values, nine
// per angle, in the blocks d/da, d/db and d/dc. Both branches of rotationMatrix therefore fill the
// same RotationJacobian.
RotationJacobian eulerJacobian(const glm::dvec3& angles)
{
    const double sa = std::sin(angles.x), ca = std::cos(angles.x);
    const double sb = std::sin(angles.y), cb = std::cos(angles.y);
    const double sc = std::sin(angles.z), cc = std::cos(angles.z);
    const double values[27] = {// d/da
                               0.0, cc * sb * ca + sc * sa, -cc * sb * sa + sc * ca, 0.0, sc * sb * ca - cc * sa,
                               -sc * sb * sa - cc * ca, 0.0, cb * ca, -cb * sa,
                               // d/db
                               -cc * sb, cc * cb * sa, cc * cb * ca, -sc * sb, sc * cb * sa, sc * cb * ca, -cb,
                               -sb * sa, -sb * ca,
                               // d/dc
                               -sc * cb, -sc * sb * sa - cc * ca, -sc * sb * ca + cc * sa, cc * cb,
                               cc * sb * sa - sc * ca, cc * sb * ca + sc * sa, 0.0, 0.0, 0.0};
    return RotationJacobian(values);
}

} // namespace

// Goes through the Rodrigues branch's matrix and quat_cast, with no Jacobian.
glm::dquat rodriguesToQuat(const glm::dvec3& rotation)
{
    return glm::quat_cast(rotationMatrix(rotation, true, nullptr));
}

glm::dmat3 rotationMatrix(const glm::dvec3& rotation, bool rodrigues, RotationJacobian* jacobian)
{
    // In the Euler branch, glm's dquat constructor reads the three components as Euler angles in
    // radians.
    if (!rodrigues) {
        if (jacobian)
            *jacobian = eulerJacobian(rotation);
        return glm::mat3_cast(glm::dquat(rotation));
    }
    // OpenCV reads the vector's direction as the axis and its length as the angle in radians. For
    // example, (0, 0, π/2) is a quarter turn about z.
    const cv::Vec3d vector(rotation.x, rotation.y, rotation.z);
    cv::Matx33d r;
    if (jacobian) {
        // cv::Rodrigues fills the Jacobian only when the caller asked for one.
        cv::Rodrigues(vector, r, *jacobian);
    } else {
        cv::Rodrigues(vector, r);
    }
    return toGlm(r);
}

} // namespace cn::pnp::detail
