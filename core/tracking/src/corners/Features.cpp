// Parameters of the corner machinery and the members that forward to the free functions.
#include "corners/Features.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "corners/Detection.h"
#include "corners/Detector.h"
#include "corners/Merge.h"

namespace corners {
namespace {

// The constructor divides the pixel count by this and takes the square root. For example, 1920 ×
// 1080 = 2,073,600 pixels; divided by 50000 that is 41.47, whose root 6.44 floors to an initial
// minimum distance of 6.
constexpr double PIXELS_PER_UNIT_DISTANCE = 50000.0;
constexpr int DEFAULT_GRID_SIDE = 16;
constexpr int MAX_GRID_SIDE = 16;
constexpr int PIXELS_PER_GRID_CELL = 90;
constexpr int MIN_MIN_DISTANCE = 3;
constexpr int MIN_WINDOW_SIDE = 11;

// A side shorter than two cells gets a single cell. Otherwise the side gets one cell per 90
// pixels, capped at MAX_GRID_SIDE. For example, 1080 pixels give 12 cells, and 1920 give 21, which
// is capped to 16.
int gridCellsAlong(int pixels)
{
    if (pixels < 2 * PIXELS_PER_GRID_CELL)
        return 1;
    return std::min(pixels / PIXELS_PER_GRID_CELL, MAX_GRID_SIDE);
}

} // namespace

OptflowSettings optflowSettingsFor(int width, int height)
{
    // The window is a quarter of the shorter side, made odd by setting the low bit, and is at
    // least 11. A 1920 × 1080 frame gives 270 | 1 = 271; a 40 × 40 region gives 10 | 1 = 11. Both
    // results are then capped by the defaults of OptflowSettings.
    const int window = std::max((std::min(width, height) / 4) | 1, MIN_WINDOW_SIDE);
    return {std::min(window, OptflowSettings{}.cpuWindowSide), std::min(window, OptflowSettings{}.oclWindowSide)};
}

// The division is done in double. The grid starts at 16 × 16, and the detector is built once here
// from these starting values.
Features::Features(unsigned long pixelCount)
    : initialMinimumDistance(static_cast<int>(std::floor(std::sqrt(pixelCount / PIXELS_PER_UNIT_DISTANCE)))),
      minimumDistance(initialMinimumDistance), rows(DEFAULT_GRID_SIDE), cols(DEFAULT_GRID_SIDE),
      cornerDetector(buildDetector(minimumDistance, rows, cols))
{}

void Features::specifyParameters(int width, int height, int targetCount)
{
    if (targetCount < 1)
        throw std::invalid_argument("specifyParameters: target count " + std::to_string(targetCount));
    // A region that misses the frame has no area (its detection fails later with OpenCV's error).
    const double pixels = std::max(0.0, static_cast<double>(static_cast<std::int64_t>(width) * height));
    // This spacing would let about targetCount corners cover half the area. For example, 640 × 480
    // = 307200 pixels with a target of 100 gives sqrt(1536) = 39.19, which rounds to 39.
    int distance = static_cast<int>(std::round(std::sqrt(pixels * 0.5 / targetCount)));
    // The spacing is clamped from below by 3 and from above by the constructor's distance. The
    // upper bound wins if the constructor's distance is itself below 3.
    distance = std::min(std::max(distance, MIN_MIN_DISTANCE), initialMinimumDistance);
    const int newRows = gridCellsAlong(height);
    const int newCols = gridCellsAlong(width);
    // The detector is rebuilt only when the spacing or the grid changes, so repeated calls for the
    // same region keep the same detector.
    if (distance != minimumDistance || newRows != rows || newCols != cols) {
        cornerDetector = buildDetector(distance, newRows, newCols);
        minimumDistance = distance;
        rows = newRows;
        cols = newCols;
    }
    // The flow windows are recomputed on every call, whether or not the detector changed.
    flowSettings = optflowSettingsFor(width, height);
}

std::vector<wn::math::FeatureInfo> Features::detectFeatures(cv::Mat_<unsigned char> const& image)
{
    // The member counter nextFeatureId and the current detector are passed to the free function.
    return corners::detectFeatures(nextFeatureId, *cornerDetector, image);
}

std::pair<std::vector<wn::math::FeatureInfo>, cv::Mat_<float>>
Features::detectFeaturesAndCorners(cv::Mat_<unsigned char> const& image)
{
    return corners::detectFeaturesAndCorners(nextFeatureId, *cornerDetector, image);
}

std::vector<wn::math::FeatureInfo> Features::mergeFeatureLists(std::vector<wn::math::FeatureInfo>& tracked,
                                                               std::vector<wn::math::FeatureInfo>& detected,
                                                               cv::Size const& imageSize) const
{
    // Merged corners are spaced by the minimum distance set by the last specifyParameters call.
    return corners::mergeFeatureLists(tracked, detected, imageSize, minimumDistance);
}

std::vector<wn::math::FeatureInfo>
Features::moveFeaturesBySparseFlow(cv::Mat_<unsigned char> const& from, cv::Mat_<unsigned char> const& to,
                                   std::vector<wn::math::FeatureInfo> const& features, bool useGpu,
                                   std::vector<glm::vec2> const& predicted) const
{
    // The flow uses the windows set by the last specifyParameters call. This overload builds its
    // pyramids afresh.
    return corners::moveFeaturesBySparseFlow(from, to, features, useGpu, predicted, flowSettings);
}

std::vector<wn::math::FeatureInfo>
Features::moveFeaturesBySparseFlow(cv::Mat_<unsigned char> const& from, cv::Mat_<unsigned char> const& to,
                                   std::vector<wn::math::FeatureInfo> const& features, bool useGpu,
                                   std::vector<glm::vec2> const& predicted, FlowPyramidCache& pyramids) const
{
    // This overload shares the caller's pyramid cache, so consecutive steps can reuse the pyramid
    // of their common frame.
    return corners::moveFeaturesBySparseFlow(from, to, features, useGpu, predicted, flowSettings, pyramids);
}

} // namespace corners
