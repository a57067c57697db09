// Detection of new corners as feature records.
#include "corners/Detection.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "corners/CornerQuality.h"

namespace corners {
namespace {

// Turns the keypoints of a given detector into feature records numbered from nextId, which each
// call advances by the number of points. detectFeatures measures each point's quality with
// calcCornerQualities. detectFeaturesAndCorners instead computes the minimum-eigenvalue map of the
// whole image with these block and aperture sizes, reads it at each point's rounded pixel, and
// returns the map as well.
constexpr int BLOCK_SIZE = 6;
constexpr int APERTURE = 3;

std::vector<cv::KeyPoint> detectAll(cv::Feature2D& detector, cv::Mat_<unsigned char> const& image)
{
    std::vector<cv::KeyPoint> keypoints;
    detector.detect(image, keypoints);
    return keypoints;
}

// Rounds to the nearest index and clamps it into [0, size): with size 640, 639.6 gives 639 and
// -0.4 gives 0.
int roundedIndex(float value, int size)
{
    return std::clamp(static_cast<int>(std::round(value)), 0, size - 1);
}

} // namespace

std::vector<wn::math::FeatureInfo> detectFeatures(unsigned& nextId, cv::Feature2D& detector,
                                                  cv::Mat_<unsigned char> const& image)
{
    const std::vector<cv::KeyPoint> keypoints = detectAll(detector, image);
    std::vector<wn::math::FeatureInfo> features;
    features.reserve(keypoints.size());
    for (cv::KeyPoint const& point : keypoints)
        features.emplace_back(nextId++, point.pt.x, point.pt.y, 0.0f);
    calcCornerQualities(features, image);
    return features;
}

std::pair<std::vector<wn::math::FeatureInfo>, cv::Mat_<float>>
detectFeaturesAndCorners(unsigned& nextId, cv::Feature2D& detector, cv::Mat_<unsigned char> const& image)
{
    // This turns OpenCL off process-wide before the map is computed, so cornerMinEigenVal runs on
    // the CPU.
    cv::ocl::setUseOpenCL(false);
    cv::Mat_<float> map;
    cv::cornerMinEigenVal(image, map, BLOCK_SIZE, APERTURE, cv::BORDER_REFLECT_101);
    const std::vector<cv::KeyPoint> keypoints = detectAll(detector, image);
    std::vector<wn::math::FeatureInfo> features;
    features.reserve(keypoints.size());
    for (cv::KeyPoint const& point : keypoints) {
        const float quality = map(roundedIndex(point.pt.y, map.rows), roundedIndex(point.pt.x, map.cols));
        features.emplace_back(nextId++, point.pt.x, point.pt.y, quality);
    }
    return {std::move(features), std::move(map)};
}

} // namespace corners
