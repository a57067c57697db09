// The per-frame quality metric.
#include "tracking/features/QualityMetric.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "FloatOrder.h"

namespace tracking::features {
namespace {

// Fewer errors than this give the error threshold instead of a median.
constexpr std::size_t MIN_SAMPLE = 5;

// With bornAtRangeEnds the inverted MID criterion keeps enabled inliers whose track began at
// range.from or range.to. Otherwise every enabled inlier is kept.
Selection inliersAt(OneViewStorage const& storage, frame_t frame, bool bornAtRangeEnds)
{
    const SelectionBuilder at = storage.mutAt(frame);
    if (bornAtRangeEnds)
        return Selection(at.storageData, at.view, at.frame, std::nullopt, true, PointStatus::INLIER, FrameType::MID,
                         true);
    return Selection(at.storageData, at.view, at.frame, std::nullopt, true, PointStatus::INLIER);
}

} // namespace

float computeMedianReprErr(OneViewStorage const& storage, wn::geo::Geo const& geo,
                           std::map<frame_t, float> const& metrics, frame_t frame, FeatureSettings const& settings,
                           glm::mat4 const& matrix)
{
    Selection sample = inliersAt(storage, frame, true);
    // Inliers born at the range's ends are preferred; with fewer than 5 of them, every enabled
    // inlier is used instead.
    if (sample.count() < MIN_SAMPLE)
        sample = inliersAt(storage, frame, false);
    const std::vector<glm::vec2> points = sample.points2d();
    const std::vector<wn::geo::SurfacePoint> surfacePoints = sample.points3d();
    const std::vector<frame_t> firstFrames = sample.firstFrames();

    std::vector<float> errors;
    errors.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        glm::vec3 position(0.0f);
        if (!wn::geo::getSurfacePoint(geo, surfacePoints[i], position))
            continue;
        const glm::vec4 h = matrix * glm::vec4(position, 1.0f);
        const glm::vec2 d = glm::vec2(h.x / h.w, h.y / h.w) - points[i];
        const auto inherited = metrics.find(firstFrames[i]);
        // The reprojection error is added to the metric already stored for the track's first
        // frame, so errors accumulate along a track. For example, 1.5 px here plus 0.8 stored
        // gives 2.3; a first frame without a metric adds 0.
        errors.push_back(std::sqrt(d.x * d.x + d.y * d.y) + (inherited == metrics.end() ? 0.0f : inherited->second));
    }
    // Features whose surface point does not resolve are skipped, so even the fallback sample can
    // fall short and yield errorThreshold.
    if (errors.size() < MIN_SAMPLE)
        return settings.errorThreshold;
    // For an even count this takes the upper middle, e.g. 6 errors pick index 3, the fourth in
    // order.
    const auto middle = errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2);
    std::nth_element(errors.begin(), middle, errors.end(), tracking::detail::lessNanLast);
    return *middle;
}

} // namespace tracking::features
