// Merging followed corners with freshly detected ones under a minimum distance.
#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core/types.hpp>

#include "wn/math/FeatureInfo.h"

namespace corners {

// Features a merge returns at most.
inline constexpr std::size_t MAX_MERGED_FEATURES = 50000;

// Followed features first, then detected ones, then the rest of both by quality; a feature enters
// only inside the image and at least minDistance pixels (a disc) from those already in. The
// threshold between the first phases and the rest is one of the weakest detected qualities (0
// without detected features); ties in the last phase go to the detected feature. Both lists come
// back sorted by decreasing quality.
std::vector<wn::math::FeatureInfo> mergeFeatureLists(std::vector<wn::math::FeatureInfo>& tracked,
                                                     std::vector<wn::math::FeatureInfo>& detected,
                                                     cv::Size const& imageSize, int minDistance);

} // namespace corners
