// The feature filters: each builds a mask over a selection and switches the failing features off.
#include "tracking/features/Filters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "threading/ThreadPool.h"
#include "tracking/pipeline/GeoProcessor.h"

namespace tracking::features {
namespace {

// NaN ranks above every number, so that NaN values count among the worst and the ordering stays
// strict and weak.
bool greaterNanFirst(float a, float b)
{
    if (std::isnan(a))
        return !std::isnan(b);
    return a > b;
}

// The (k + 1)-th largest value, k = trunc(n · q); 0 without values. When NaN values fill the worst
// share the threshold lets every number pass.
float quantileThreshold(std::vector<float> values, float quantile)
{
    if (values.empty())
        return 0.0f;
    const std::size_t n = values.size();
    const std::size_t k =
        std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * static_cast<double>(quantile)));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end(), greaterNanFirst);
    const float threshold = values[k];
    return std::isnan(threshold) ? std::numeric_limits<float>::infinity() : threshold;
}

std::vector<bool> quantileMask(std::vector<float> const& values, float quantile)
{
    return buildFilterMask(values, PropertyQuantileChecker{quantileThreshold(values, quantile)});
}

} // namespace

namespace detail {

void letMinimumPass(std::vector<bool>& mask)
{
    const std::size_t passing = static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));
    std::size_t missing = std::min(MIN_PASSING_FEATURES, mask.size()) - std::min(passing, MIN_PASSING_FEATURES);
    for (std::size_t i = 0; missing > 0 && i < mask.size(); ++i)
        if (!mask[i]) {
            mask[i] = true;
            --missing;
        }
}

} // namespace detail

void filterInvisible(SelectionMutable const& selection, wn::geo::FaceIdSet const& visibleFaces)
{
    selection.setEnabled(buildFilterMask(selection.faceIds(), VisibilityFeatureChecker{visibleFaces}));
}

void filterOutOfObject(SelectionMutable const& selection, pipeline::ProcessedGeo const& processedGeo)
{
    selection.setEnabled(buildFilterMask(selection.points2d(), OnObjectFeatureChecker{processedGeo}));
}

void filterByError(SelectionMutable const& selection, wn::geo::Geo const& geo, glm::mat4 const& matrix, float maxError)
{
    const std::vector<wn::geo::SurfacePoint> surfacePoints = selection.points3d();
    const std::vector<glm::vec2> imagePoints = selection.points2d();
    const ErrorFeatureChecker checker{geo, matrix, maxError};
    std::vector<bool> mask(surfacePoints.size());
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = checker(surfacePoints[i], imagePoints[i]);
    detail::letMinimumPass(mask);
    selection.setEnabled(mask);
}

void filterByFlowQuality(SelectionMutable const& selection, float quantile)
{
    if (!(quantile >= 0.0f && quantile < 1.0f))
        throw std::invalid_argument("filterByFlowQuality: quantile " + std::to_string(quantile) + " outside [0, 1)");
    auto const& record = std::as_const(selection.storageData()).localAt(selection.view(), selection.frame());
    std::vector<bool> mask = quantileMask(selection.selectFrom(record.flowErrors), quantile);
    const std::vector<bool> distanceMask = quantileMask(selection.selectFrom(record.backtrackDistances), quantile);
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = mask[i] && distanceMask[i];
    selection.setEnabled(mask);
}

corners::Mask convertToMask(cn::render::IdsRendererMat const& idImage)
{
    return [&idImage](int row, int column) {
        return column >= 0 && row >= 0 && static_cast<std::uint64_t>(column) < idImage.width() &&
            static_cast<std::uint64_t>(row) < idImage.height() &&
            cn::render::IdsRendererMat::cellId(idImage.cell(
                static_cast<std::size_t>(column), static_cast<std::size_t>(row))) != cn::render::IdsRendererMat::NO_ID;
    };
}

corners::Mask insideMask(cn::render::IdsRendererMat const& idImage, wn::math::AABBoxI const& box, float margin)
{
    if (margin <= 1.0f || box.isEmpty())
        return convertToMask(idImage);
    // Per pixel of the box, the distance along its row to the nearest pixel without a face, held up to
    // `reach` (farther never matters). Pixels beside the box inside the image hold no face; the image's
    // own edge is no outline. A query then takes the nearest such pixel of each row within reach.
    struct Rows {
        wn::math::AABBoxI box;
        int imageHeight;
        int reach;
        float margin;
        std::vector<std::uint16_t> across;
    };
    const int width = box.x1 - box.x0;
    const int height = box.y1 - box.y0;
    const int reach = static_cast<int>(std::min(std::ceil(margin), 65535.0f));
    auto rows = std::make_shared<Rows>(
        Rows{box, static_cast<int>(idImage.height()), reach, margin, std::vector<std::uint16_t>(std::size_t(width) * height)});
    const int imageWidth = static_cast<int>(idImage.width());
    // Rows on the pool: the mask is made on every detection, on the frame's critical path.
    threading::parallelForRanges(static_cast<unsigned long>(height), [&](unsigned long first, unsigned long end) {
        for (int r = static_cast<int>(first); r < static_cast<int>(end); ++r) {
            std::uint16_t* distances = rows->across.data() + std::size_t(r) * width;
            const std::uint64_t* cells = &idImage.cells[std::size_t(box.y0 + r) * idImage.width() + box.x0];
            int distance = box.x0 > 0 ? 0 : reach;
            for (int c = 0; c < width; ++c) {
                const bool face = cn::render::IdsRendererMat::cellId(cells[c]) != cn::render::IdsRendererMat::NO_ID;
                distance = face ? std::min(distance + 1, reach) : 0;
                distances[c] = static_cast<std::uint16_t>(distance);
            }
            distance = box.x1 < imageWidth ? 0 : reach;
            for (int c = width - 1; c >= 0; --c) {
                distance = distances[c] == 0 ? 0 : std::min(distance + 1, reach);
                distances[c] = std::min(distances[c], static_cast<std::uint16_t>(distance));
            }
        }
    });
    return [rows = std::shared_ptr<Rows const>(std::move(rows))](int row, int column) {
        wn::math::AABBoxI const& box = rows->box;
        if (row < box.y0 || row >= box.y1 || column < box.x0 || column >= box.x1)
            return false;
        const auto across = [&](int r) {
            return float(rows->across[std::size_t(r - box.y0) * std::size_t(box.x1 - box.x0) + std::size_t(column - box.x0)]);
        };
        if (across(row) == 0.0f)
            return false;
        const float squaredMargin = rows->margin * rows->margin;
        for (int dy = 1 - rows->reach; dy < rows->reach; ++dy) {
            const int r = row + dy;
            if (r < 0 || r >= rows->imageHeight)
                continue;
            const float nearest = r < box.y0 || r >= box.y1 ? 0.0f : across(r);
            if (nearest * nearest + float(dy * dy) < squaredMargin)
                return false;
        }
        return true;
    };
}

} // namespace tracking::features
