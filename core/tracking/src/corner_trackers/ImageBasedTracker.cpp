// The image-based corner tracker.
#include "tracking/corner_trackers/ImageBasedTracker.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "corners/CornerQuality.h"
#include "logging/Logging.h"
#include "tracking/features/Thinning.h"
#include "wn/precalc/GpuDefault.h"

namespace tracking::corners {
namespace {

// The features as corners: sorted by id unless they are already, every one or only those the flow
// followed, and only those the mask keeps at their truncated (row, column).
CornersAndProperties convertToCorners(std::vector<wn::math::FeatureInfo> features, bool alreadySorted, bool takeAll,
                                      std::optional<Mask> const& mask)
{
    if (!alreadySorted)
        std::sort(features.begin(), features.end(),
                  [](wn::math::FeatureInfo const& a, wn::math::FeatureInfo const& b) { return a.id < b.id; });
    CornersAndProperties corners;
    detail::reserveCorners(corners, features.size());
    for (wn::math::FeatureInfo const& feature : features) {
        if (!takeAll && !feature.flowQuality.tracked)
            continue;
        if (mask && !(*mask)(static_cast<int>(feature.y), static_cast<int>(feature.x)))
            continue;
        detail::addCornerData(corners, feature, static_cast<int>(feature.id));
    }
    return corners;
}

// Whether a run over `range` can still step to the frame: its end frame is excluded, since it is
// either prepared from the start (a keyframe) or lies beyond the clip.
bool aheadInRange(long long frame, tracking::detail::FrameRange const& range)
{
    return frame >= std::min(range.from, range.to) && frame <= std::max(range.from, range.to) && frame != range.to;
}

Roi clipToImage(Roi const& roi, cv::Mat const& image)
{
    return {std::max(roi.x0, 0), std::max(roi.y0, 0), std::min(roi.x1, image.cols), std::min(roi.y1, image.rows)};
}

} // namespace

ImageBasedTracker::ImageBasedTracker(ImageProviderI& provider, tracking::detail::FrameRange range, cv::Size frameSize,
                                     bool preloadTo)
    : loader(provider, range, frameSize), cornerFeatures(static_cast<unsigned long>(frameSize.area())), range(range)
{
    loader.preloadImageAt(range.from);
    if (preloadTo)
        loader.preloadImageAt(range.to);
}

CornersAndProperties ImageBasedTracker::detect(frame_t frame, std::optional<Corners> const& existing,
                                               std::optional<Roi> const& roi, std::optional<Mask> const& mask)
{
    WN_LOG_DEBUG << "detecting in frame " << frame;
    const std::optional<cv::Mat> image = loader.loadImageAt(frame);
    if (!image)
        return {};

    cv::Mat_<unsigned char> region = *image;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    std::optional<Roi> clipped;
    if (roi) {
        clipped = clipToImage(*roi, *image);
        const int width = clipped->x1 - clipped->x0;
        const int height = clipped->y1 - clipped->y0;
        cornerFeatures.specifyParameters(width, height, static_cast<int>(MAX_CORNERS));
        region = region(cv::Rect(clipped->x0, clipped->y0, width, height));
        offsetX = static_cast<float>(clipped->x0);
        offsetY = static_cast<float>(clipped->y0);
    }

    std::vector<wn::math::FeatureInfo> detected = cornerFeatures.detectFeatures(region);
    for (wn::math::FeatureInfo& feature : detected) {
        feature.x += offsetX;
        feature.y += offsetY;
    }
    CornersAndProperties found = convertToCorners(std::move(detected), true, true, mask);
    if (!clipped)
        return found;

    // Existing corners enter the thinning with the highest quality, so that they win over new ones
    // near them; only the new corners' flags select the result.
    const std::size_t existingCount = existing ? existing->size() : 0;
    std::vector<glm::vec2> points;
    std::vector<float> qualities;
    points.reserve(existingCount + found.size());
    qualities.reserve(existingCount + found.size());
    if (existing)
        points.insert(points.end(), existing->points.begin(), existing->points.end());
    qualities.assign(existingCount, std::numeric_limits<float>::max());
    points.insert(points.end(), found.points.begin(), found.points.end());
    qualities.insert(qualities.end(), found.qualities.begin(), found.qualities.end());
    const std::vector<bool> keep = features::thinFeatures(points, qualities, *clipped, MIN_CORNERS, MAX_CORNERS);
    return found[std::vector<bool>(keep.begin() + static_cast<std::ptrdiff_t>(existingCount), keep.end())];
}

CornersAndProperties ImageBasedTracker::track(frame_t from, frame_t to, Corners const& corners,
                                              std::optional<PointList> const& predicted)
{
    WN_LOG_DEBUG << "tracking frames " << from << " -> " << to;
    if (corners.size() == 0)
        return {};
    loader.preloadImageAt(from);
    loader.preloadImageAt(to);

    std::vector<wn::math::FeatureInfo> features;
    features.reserve(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i)
        features.emplace_back(static_cast<std::uint32_t>(corners.ids[i]), corners.points.at(i).x,
                              corners.points.at(i).y, 0.0f);

    const std::optional<cv::Mat> fromImage = loader.loadImageAt(from);
    const std::optional<cv::Mat> toImage = loader.loadImageAt(to);
    if (!fromImage || !toImage)
        return {};
    preloadNextStep(from, to);
    const cv::Mat_<unsigned char> toGray = *toImage;
    std::vector<wn::math::FeatureInfo> survivors = cornerFeatures.moveFeaturesBySparseFlow(
        *fromImage, toGray, features, wn::precalc::useGpuDefault(), predicted ? *predicted : PointList{}, flowPyramids);
    ::corners::calcCornerQualities(survivors, toGray);
    return convertToCorners(std::move(survivors), false, false, std::nullopt);
}

void ImageBasedTracker::preloadNextStep(frame_t from, frame_t to)
{
    // Runs step frame by frame: the next frame's preparation overlaps this step's flow and the
    // detection that follows it. The frame stays within the cache window around `to`.
    const long long step = static_cast<long long>(to) - from;
    if (step != 1 && step != -1)
        return;
    const long long next = static_cast<long long>(to) + step;
    if (aheadInRange(next, range))
        loader.prefetchImageAt(static_cast<frame_t>(next));
}

} // namespace tracking::corners
