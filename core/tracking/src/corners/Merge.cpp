// Merging followed and detected corners through a suppression mask.
#include "corners/Merge.h"

#include <algorithm>

#include <opencv2/core/mat.hpp>

#include "FloatOrder.h"
#include "wn/math/FeatureMask.h"
#include "wn/math/Percentile.h"

namespace corners {
namespace {

// The percentile of the detected qualities used to compute the head-start threshold.
constexpr double THRESHOLD_PERCENTILE = 0.9999;

void sortByQuality(std::vector<wn::math::FeatureInfo>& features)
{
    // Sorting is in place, so the caller's vectors are reordered too.
    std::sort(features.begin(), features.end(), [](wn::math::FeatureInfo const& a, wn::math::FeatureInfo const& b) {
        return tracking::detail::greaterNanLast(a.quality, b.quality);
    });
}

} // namespace

std::vector<wn::math::FeatureInfo> mergeFeatureLists(std::vector<wn::math::FeatureInfo>& tracked,
                                                     std::vector<wn::math::FeatureInfo>& detected,
                                                     cv::Size const& imageSize, int minDistance)
{
    // Both lists must be in greaterNanLast order before the two-way walk below can pick from their
    // fronts.
    sortByQuality(tracked);
    sortByQuality(detected);
    if (tracked.empty() && detected.empty())
        return {};

    // The threshold is the quality of the detected corner at the 0.9999 percentile index. With no
    // detections it is 0, so every tracked corner with quality of at least 0 gets the head start.
    const float threshold =
        detected.empty() ? 0.0f : detected[wn::math::percentileIdx(detected.size(), THRESHOLD_PERCENTILE)].quality;
    // The mask starts empty. Each accepted corner marks its neighbourhood, rows by y and columns
    // by x, so later corners too close to it fail checkNms.
    cv::Mat mask(imageSize, CV_8UC1, cv::Scalar(0));
    std::vector<wn::math::FeatureInfo> merged;
    merged.reserve(MAX_MERGED_FEATURES);
    // A corner rejected by the mask is dropped for good; the walk still moves past it.
    auto offer = [&](wn::math::FeatureInfo const& feature) {
        if (wn::math::checkNms(mask, feature.y, feature.x)) {
            merged.push_back(feature);
            wn::math::putPoint(mask, feature.y, feature.x, minDistance);
        }
    };
    auto offerAboveThreshold = [&](std::vector<wn::math::FeatureInfo> const& features) {
        std::size_t next = 0;
        // The walk stops at the cap, at the end of the list, or at the first corner below the
        // threshold. The returned index is the first corner not yet offered.
        for (; next < features.size() && merged.size() < MAX_MERGED_FEATURES; ++next) {
            if (features[next].quality < threshold)
                break;
            offer(features[next]);
        }
        return next;
    };

    // Tracked corners above the threshold claim mask space before any detected corner does.
    std::size_t t = offerAboveThreshold(tracked);
    std::size_t d = offerAboveThreshold(detected);
    while (merged.size() < MAX_MERGED_FEATURES && (t < tracked.size() || d < detected.size())) {
        // The remaining corners are taken in quality order. Equal quality goes to the detected
        // list, since the test is strictly greater.
        if (d == detected.size() || (t < tracked.size() && tracked[t].quality > detected[d].quality))
            offer(tracked[t++]);
        else
            offer(detected[d++]);
    }
    return merged;
}

} // namespace corners
