// Reprojection residuals of a rigid pose and their derivatives by the pose and the focal length.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core.hpp>

#include "lm/ParametersFixer.h"
#include "lm/detail/MatrixCv.h"

namespace solvers::rigid {

// The derivatives D0, D1, D2 of a rotation matrix by its three parameters.
struct ModelDifferential {
    // jacobian is 3 x 9 as cv::Rodrigues returns it: row k is dR/dp_k flattened row by row, so
    // Dk(i, j) is element 3i + j of row k.
    explicit ModelDifferential(const cv::Mat_<double>& jacobian);

    glm::dmat3 d[3];
};

// For point i, residuals 2i and 2i + 1 are its projected x and y minus its image position, in pixels.
// A homogeneous w nearer to zero than 2^-23 is replaced by 2^-23 of its sign (an exact zero by +2^-23).
//
// poseJacobian, when given, receives one column per free pose parameter (column c belongs to full
// index fixer.notFixedToAllIdx(c)). focalColumn, when given, receives the derivatives by the focal
// length (one column). focalLength, when given, replaces P[0][0] and scales P[1][1] alike.
void fillPnPErrorAndJacobian(std::span<double> residuals, lm::detail::MatrixCv<double>* poseJacobian,
                             lm::detail::MatrixCv<double>* focalColumn, const std::vector<glm::vec3>& objectPoints,
                             const std::vector<glm::vec2>& imagePoints, const lm::ParametersFixer& fixer,
                             const glm::dmat4& view, const glm::dmat4& projection, std::optional<double> focalLength,
                             const glm::dvec3& rotation, const glm::dvec3& translation, bool rodrigues);

} // namespace solvers::rigid
