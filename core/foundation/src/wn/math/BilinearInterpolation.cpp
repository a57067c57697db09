// Bilinear sampling of two-channel float fields.
#include "wn/math/BilinearInterpolation.h"

#include <cmath>

namespace wn::math {

namespace {

glm::vec2 at(cv::Mat_<cv::Vec2f> const& field, int row, int col)
{
    const cv::Vec2f& v = field(row, col);
    return {v[0], v[1]};
}

// The blend of a row's two neighbours; the second is read only when it weighs something.
glm::vec2 sampleRow(cv::Mat_<cv::Vec2f> const& field, int row, int col, float weight)
{
    if (weight == 0.0f) {
        return at(field, row, col);
    }
    return (1.0f - weight) * at(field, row, col) + weight * at(field, row, col + 1);
}

} // namespace

glm::vec2 makeBilinearInterpolation(cv::Mat_<cv::Vec2f> const& field, glm::vec2 const& p)
{
    const float x0 = std::floor(p.x);
    const float y0 = std::floor(p.y);
    const float fx = p.x - x0;
    const float fy = p.y - y0;
    const int col = int(x0);
    const int row = int(y0);
    const glm::vec2 top = sampleRow(field, row, col, fx);
    if (fy == 0.0f) {
        return top;
    }
    return (1.0f - fy) * top + fy * sampleRow(field, row + 1, col, fx);
}

} // namespace wn::math
