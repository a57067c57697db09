// The feature filters: each builds a mask over a selection and switches the failing features off.
#include "tracking/features/Filters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <opencv2/imgproc.hpp>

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
    // The box with a border of one pixel, which holds no face inside the image and counts as the
    // object beyond it, so that only the object's own outline is measured from.
    const int width = box.x1 - box.x0;
    const int height = box.y1 - box.y0;
    const auto beyondImage = [&idImage](int row, int column) {
        return row < 0 || column < 0 || std::uint64_t(row) >= idImage.height() ||
            std::uint64_t(column) >= idImage.width();
    };
    cv::Mat_<unsigned char> inside(height + 2, width + 2);
    for (int r = 0; r < height + 2; ++r) {
        const int row = box.y0 + r - 1;
        unsigned char* out = inside[r];
        for (int c = 0; c < width + 2; ++c) {
            const int column = box.x0 + c - 1;
            const bool border = r == 0 || c == 0 || r == height + 1 || c == width + 1;
            out[c] = (border ? beyondImage(row, column)
                             : cn::render::IdsRendererMat::cellId(idImage.cell(std::size_t(column), std::size_t(row))) !=
                                   cn::render::IdsRendererMat::NO_ID)
                ? 255
                : 0;
        }
    }
    cv::Mat_<float> distances;
    cv::distanceTransform(inside, distances, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    return [distances, x0 = box.x0 - 1, y0 = box.y0 - 1, margin](int row, int column) {
        const int r = row - y0;
        const int c = column - x0;
        return r > 0 && c > 0 && r < distances.rows - 1 && c < distances.cols - 1 && distances(r, c) >= margin;
    };
}

} // namespace tracking::features
