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

// std::round for a finite value that is not negative, without the library call: the fraction
// x - trunc(x) of such a float is exact.
int roundNonNegative(float value)
{
    const int whole = static_cast<int>(value);
    return whole + (value - static_cast<float>(whole) >= 0.5f ? 1 : 0);
}

// One row of the disc a kept feature blocks: columns dx0 ... dx1 around the centre, at row dy.
struct DiscRow {
    int dy = 0;
    int dx0 = 0;
    int dx1 = 0;
};

// The rows of the disc the detector's mask marks (wn::math::putPoint), read once from a drawing of it,
// so that a kept feature is stamped without drawing.
std::vector<DiscRow> const& suppressionDisc()
{
    static const std::vector<DiscRow> rows = [] {
        const int centre = SUPPRESSION_RADIUS + 1;
        cv::Mat canvas(2 * centre + 1, 2 * centre + 1, CV_8UC1, cv::Scalar(0));
        wn::math::putPoint(canvas, static_cast<float>(centre), static_cast<float>(centre), SUPPRESSION_RADIUS);
        std::vector<DiscRow> disc;
        for (int y = 0; y < canvas.rows; ++y) {
            uchar const* row = canvas.ptr<uchar>(y);
            int x = 0;
            while (x < canvas.cols && row[x] == 0)
                ++x;
            int end = x;
            while (end < canvas.cols && row[end] != 0)
                ++end;
            if (x < end)
                disc.push_back({y - centre, x - centre, end - 1 - centre});
        }
        return disc;
    }();
    return rows;
}

// Suppression grids over one box for any number of columns, all drawn in the top-left part of one
// buffer of the thread, kept from call to call so that no call pays for fresh memory. Each grid marks
// cells with a generation of its own, so that starting a grid clears nothing.
class NmsGrid {
public:
    explicit NmsGrid(wn::math::AABBoxI const& box) : box(box), width(static_cast<double>(box.x1) - box.x0) {}

    // How many of the ordered points a grid of `columns` columns keeps, stopping once more than
    // `limit` are kept (the bisection asks no more); their flags are set in `kept` when given.
    std::size_t apply(std::vector<glm::vec2> const& ordered, std::int64_t columns, std::size_t limit,
                      std::vector<bool>* kept)
    {
        const int rows = columns > 0 ? rowsFor(columns) : 0;
        if (rows <= 0)
            return 0; // no cell: nothing lies inside
        const double scale = static_cast<double>(columns) / width;
        Buffer& buffer = threadBuffer();
        const Grid grid = buffer.startGrid(rows, static_cast<int>(columns));
        std::size_t count = 0;
        for (std::size_t i = 0; i < ordered.size() && count <= limit; ++i) {
            const float column =
                static_cast<float>(static_cast<double>(ordered[i].x - static_cast<float>(box.x0)) * scale);
            const float row =
                static_cast<float>(static_cast<double>(ordered[i].y - static_cast<float>(box.y0)) * scale);
            // As wn::math::checkNms: inside the grid (NaN is not) and free at the cell rounded half
            // away from zero.
            if (!(row >= 0.0f && row <= static_cast<float>(rows - 1) && column >= 0.0f &&
                  column <= static_cast<float>(columns - 1)))
                continue;
            const int r = roundNonNegative(row);
            const int c = roundNonNegative(column);
            if (grid.marked(r, c))
                continue;
            grid.markDisc(r, c);
            ++count;
            if (kept)
                (*kept)[i] = true;
        }
        return count;
    }

private:
    // A grid of `rows` x `columns` cells over the buffer; a cell is marked when it holds the grid's
    // generation.
    struct Grid {
        std::uint16_t* cells;
        std::size_t stride;
        int rows;
        int columns;
        std::uint16_t generation;

        bool marked(int row, int column) const
        {
            return cells[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column)] == generation;
        }

        // As wn::math::putPoint: the disc around the cell, clipped to the grid.
        void markDisc(int row, int column) const
        {
            for (DiscRow const& disc : suppressionDisc()) {
                const int y = row + disc.dy;
                if (y < 0 || y >= rows)
                    continue;
                std::uint16_t* line = cells + static_cast<std::size_t>(y) * stride;
                const int x1 = std::min(column + disc.dx1, columns - 1);
                for (int x = std::max(column + disc.dx0, 0); x <= x1; ++x)
                    line[x] = generation;
            }
        }
    };

    struct Buffer {
        std::vector<std::uint16_t> cells;
        std::size_t stride = 0;
        std::size_t rows = 0;
        std::uint16_t generation = 0;

        Grid startGrid(int gridRows, int gridColumns)
        {
            const auto wantedRows = static_cast<std::size_t>(gridRows);
            const auto wantedColumns = static_cast<std::size_t>(gridColumns);
            if (wantedRows > rows || wantedColumns > stride) {
                rows = std::max(rows, wantedRows);
                stride = std::max(stride, wantedColumns);
                cells.assign(rows * stride, 0);
                generation = 0;
            }
            if (++generation == 0) { // the generations wrapped: old marks would come back
                std::fill(cells.begin(), cells.end(), std::uint16_t{0});
                generation = 1;
            }
            return {cells.data(), stride, gridRows, gridColumns, generation};
        }
    };

    static Buffer& threadBuffer()
    {
        thread_local Buffer buffer;
        return buffer;
    }

    int rowsFor(std::int64_t columns) const
    {
        const double scale = static_cast<double>(columns) / width;
        return static_cast<int>(std::ceil((static_cast<double>(box.y1) - box.y0) * scale));
    }

    wn::math::AABBoxI box;
    double width;
};

// The finest grid (most columns, at most the box width) whose suppression keeps at most maxCount
// points; 0 when even one column keeps more.
std::int64_t finestGrid(NmsGrid& grid, wn::math::AABBoxI const& box, std::vector<glm::vec2> const& ordered,
                        std::size_t maxCount)
{
    std::int64_t first = 1;
    std::int64_t length = static_cast<std::int64_t>(box.x1) - box.x0;
    while (length > 0) {
        const std::int64_t half = length / 2;
        const std::int64_t middle = first + half;
        if (grid.apply(ordered, middle, maxCount, nullptr) > maxCount) {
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
    if (!box.isEmpty() && box.x1 > box.x0) {
        NmsGrid grid(box);
        count = grid.apply(ordered, finestGrid(grid, box, ordered, maxCount), n, &kept);
    }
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
