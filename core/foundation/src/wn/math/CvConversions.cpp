// Conversions between GLM and OpenCV values.
#include "wn/math/CvConversions.h"

#include <opencv2/core.hpp>

namespace wn::math {

cv::Vec3f convert(glm::vec3 const& v)
{
    return {v.x, v.y, v.z};
}

// GLM indexes column first, so result[col][row] puts OpenCV's element (row, col) in the same place
// in the matrix.
glm::dmat3 convertMat3(cv::Mat_<double> const& m)
{
    CV_Assert(m.rows == 3 && m.cols == 3);
    glm::dmat3 result;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            result[col][row] = m(row, col);
        }
    }
    return result;
}

} // namespace wn::math
