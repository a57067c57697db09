// Thinning by a grid suppression whose cell size is found by bisection, topped up by quality.
#include "tracking/features/Thinning.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>

#include <opencv2/core/mat.hpp>

#include "FloatOrder.h"
#include "wn/math/FeatureMask.h"

namespace tracking::features {
namespace {

// Radius, in grid cells, of the disc a kept feature blocks.
constexpr int SUPPRESSION_RADIUS = 3;

// How many of the ordered points a grid of `columns` columns over the box keeps; their flags are
// set in `kept` when given.
std::size_t applyNms(wn::math::AABBoxI const& box, std::vector<glm::vec2> const& ordered, std::int64_t columns,
                     std::vector<bool>* kept)
{
    if (columns <= 0)
        return 0;
    const double scale = static_cast<double>(columns) / (static_cast<double>(box.x1) - box.x0);
    const int rows = static_cast<int>(std::ceil((static_cast<double>(box.y1) - box.y0) * scale));
    cv::Mat grid(rows, static_cast<int>(columns), CV_8UC1, cv::Scalar(0));
    std::size_t count = 0;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const float column = static_cast<float>(static_cast<double>(ordered[i].x - static_cast<float>(box.x0)) * scale);
        const float row = static_cast<float>(static_cast<double>(ordered[i].y - static_cast<float>(box.y0)) * scale);
        if (!wn::math::checkNms(grid, row, column))
            continue;
        wn::math::putPoint(grid, row, column, SUPPRESSION_RADIUS);
        ++count;
        if (kept)
            (*kept)[i] = true;
    }
    return count;
}

// The finest grid (most columns, at most the box width) whose suppression keeps at most maxCount
// points; 0 when even one column keeps more.
std::int64_t finestGrid(wn::math::AABBoxI const& box, std::vector<glm::vec2> const& ordered, std::size_t maxCount)
{
    std::int64_t first = 1;
    std::int64_t length = static_cast<std::int64_t>(box.x1) - box.x0;
    while (length > 0) {
        const std::int64_t half = length / 2;
        const std::int64_t middle = first + half;
        if (applyNms(box, ordered, middle, nullptr) > maxCount) {
            length = half;
        } else {
            first = middle + 1;
            length -= half + 1;
        }
    }
    return first - 1;
}

} // namespace

std::vector<bool> thinFeatures(std::vector<glm::vec2> const& points, std::vector<float> const& qualities,
                               wn::math::AABBoxI const& box, std::size_t minCount, std::size_t maxCount)
{
    if (points.size() != qualities.size())
        throw std::invalid_argument("thinFeatures: " + std::to_string(points.size()) + " points with " +
                                    std::to_string(qualities.size()) + " qualities");
    const std::size_t n = points.size();
    if (n <= maxCount)
        return std::vector<bool>(n, true);

    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&qualities](std::size_t a, std::size_t b) {
        return tracking::detail::greaterNanLast(qualities[a], qualities[b]);
    });
    std::vector<glm::vec2> ordered(n);
    for (std::size_t k = 0; k < n; ++k)
        ordered[k] = points[order[k]];

    std::vector<bool> kept(n, false);
    std::size_t count = 0;
    // A grid over a box without width has no scale: the top-up alone decides there.
    if (!box.isEmpty() && box.x1 > box.x0)
        count = applyNms(box, ordered, finestGrid(box, ordered, maxCount), &kept);
    for (std::size_t k = 0; k < n && count < minCount; ++k) {
        if (!kept[k]) {
            kept[k] = true;
            ++count;
        }
    }

    std::vector<bool> keep(n, false);
    for (std::size_t k = 0; k < n; ++k)
        keep[order[k]] = kept[k];
    return keep;
}

} // namespace tracking::features
