// Conversions between GLM and OpenCV values.
#pragma once

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/matx.hpp>

namespace wn::math {

cv::Vec3f convert(glm::vec3 const& v);

// The same mathematical 3x3 matrix: column j of the result is column j of the input. Requires a
// 3x3 matrix.
glm::dmat3 convertMat3(cv::Mat_<double> const& m);

} // namespace wn::math
