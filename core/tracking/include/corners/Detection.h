// Detection of new corners as feature records with fresh ids.
#pragma once

#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/features2d.hpp>

#include "wn/math/FeatureInfo.h"

namespace corners {

// Every corner the detector finds, in its order, each with the next id (nextId advances by one per
// corner) and its calcCornerQuality quality; flow quality (0, 0, false).
std::vector<wn::math::FeatureInfo> detectFeatures(unsigned& nextId, cv::Feature2D& detector,
                                                  cv::Mat_<unsigned char> const& image);

// The same corners with the quality read from the minimum-eigenvalue map of the image (block 6,
// aperture 3, mirrored border) at their rounded position, and that map. Switches OpenCV's use of
// OpenCL off for the calling thread.
std::pair<std::vector<wn::math::FeatureInfo>, cv::Mat_<float>>
detectFeaturesAndCorners(unsigned& nextId, cv::Feature2D& detector, cv::Mat_<unsigned char> const& image);

} // namespace corners
