// The suppression mask of the corner detector.
#include "wn/math/FeatureMask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace wn::math {

// Returns true only for a point inside the mask whose rounded pixel is still 0. For example, row
// -0.1 is outside, so the result is false.
bool checkNms(cv::Mat const& mask, float row, float col)
{
    CV_Assert(mask.type() == CV_8UC1);
    const bool inside = row >= 0.0f && row <= float(mask.rows - 1) && col >= 0.0f && col <= float(mask.cols - 1);
    if (!inside) {
        return false;
    }
    const int r = std::clamp(int(std::round(row)), 0, mask.rows - 1);
    const int c = std::clamp(int(std::round(col)), 0, mask.cols - 1);
    return mask.at<uchar>(r, c) == 0;
}

void putPoint(cv::Mat& mask, float row, float col, int radius)
{
    // cv::Point takes x first, so the column gives x and the row gives y.
    const cv::Point centre(int(std::lround(col)), int(std::lround(row)));
    // Marks a filled disc of 255 around the point; cv::circle clips it at the mask's edges.
    cv::circle(mask, centre, radius, cv::Scalar::all(255), cv::FILLED, cv::LINE_8);
}

} // namespace wn::math
