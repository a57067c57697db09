// Contrast-limited adaptive histogram equalisation: one 16-bit quantised copy of the image,
// histograms per tile built in parallel over tile rows, and a per-pixel blend of the four nearest
// tiles' lookup tables in parallel over image rows.
#include "wn/math/ImagePreprocessing.h"
#include "wn/math/detail/Clahe.h"

#include "ParallelRows.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace wn::math {

namespace detail {

ClaheGrid claheGrid(int rows, int cols, double clipLimit, int tileWidth, int tileHeight, int bins)
{
    ClaheGrid grid;
    grid.tilesY = std::max(1, rows / tileHeight);
    grid.tilesX = std::max(1, cols / tileWidth);
    grid.tileHeight = (rows + grid.tilesY - 1) / grid.tilesY;
    grid.tileWidth = (cols + grid.tilesX - 1) / grid.tilesX;
    const double clip = std::trunc(double(grid.tileWidth) * (double(grid.tileHeight) * clipLimit) / double(bins));
    // At least one count per bin (also for a clip limit that is not a number).
    grid.clip = clip >= 1.0 ? std::int32_t(std::min(clip, double(INT32_MAX))) : 1;
    return grid;
}

void clipHistogram(std::int32_t* histogram, int bins, std::int32_t clip)
{
    std::int64_t excess = 0;
    for (int k = 0; k < bins; ++k) {
        if (histogram[k] > clip) {
            excess += histogram[k] - clip;
            histogram[k] = clip;
        }
    }
    const auto everyBin = std::int32_t(excess / bins);
    const auto remainder = int(excess % bins);
    for (int k = 0; k < bins; ++k) {
        histogram[k] += everyBin;
    }
    if (remainder > 0) {
        const int step = bins / remainder;
        for (int k = step / 2; k < bins; k += step) {
            ++histogram[k];
        }
    }
}

void accumulateHistogram(std::int32_t* histogram, int bins)
{
    const std::int32_t* end = histogram + bins;
    std::int32_t* first = std::find_if(histogram, histogram + bins, [](std::int32_t count) { return count != 0; });
    if (first == end) {
        return;
    }
    *first = 0;
    for (std::int32_t* bin = first + 2; bin < end; ++bin) {
        *bin += bin[-1];
    }
}

} // namespace detail

namespace {

// Tile rows per histogram job and image rows per interpolation job, at least.
constexpr unsigned long MIN_TILE_ROWS_PER_JOB = 8;
constexpr unsigned long MIN_IMAGE_ROWS_PER_JOB = 300;
constexpr int MIN_EQUALIZED_SIDE = 32;

// Where a pixel row (or column) sits between the centres of two tiles.
struct TileBlend {
    int first = 0;
    int second = 0;
    float weight = 0.0f; // of the second tile
};

std::vector<TileBlend> tileBlends(int pixels, int tileSize, int tiles)
{
    std::vector<TileBlend> blends(static_cast<std::size_t>(pixels));
    const float inverse = 1.0f / float(tileSize);
    for (int i = 0; i < pixels; ++i) {
        const float f = float(i) * inverse - 0.5f;
        TileBlend& blend = blends[std::size_t(i)];
        blend.first = std::clamp(int(std::floor(f)), 0, tiles - 1);
        blend.second = std::clamp(int(std::ceil(f)), 0, tiles - 1);
        blend.weight = std::max(0.0f, f - float(blend.first));
    }
    return blends;
}

float mix(float a, float b, float weight)
{
    return weight == 0.0f ? a : (1.0f - weight) * a + weight * b;
}

} // namespace

void equalizeHistWithClahe(cv::Mat_<float> const& in, cv::Mat_<float>& out, double clipLimit, int tileWidth,
                           int tileHeight, int bins)
{
    CV_Assert(tileWidth >= 1 && tileHeight >= 1);
    CV_Assert(bins >= 2 && bins <= 65536);
    if (in.rows < MIN_EQUALIZED_SIDE || in.cols < MIN_EQUALIZED_SIDE) {
        out = in;
        return;
    }
    const int rows = in.rows;
    const int cols = in.cols;
    const detail::ClaheGrid grid = detail::claheGrid(rows, cols, clipLimit, tileWidth, tileHeight, bins);

    cv::Mat_<std::uint16_t> quantised;
    in.convertTo(quantised, CV_16U, bins - 1);
    // Values above 1 saturate beyond the last bin; they count as 1.
    const auto lastBin = std::uint16_t(bins - 1);
    cv::min(quantised, lastBin, quantised);

    const std::size_t binsPerTile = std::size_t(bins);
    const std::size_t tableSize = std::size_t(grid.tilesY) * std::size_t(grid.tilesX) * binsPerTile;
    std::vector<std::int32_t> histograms(tableSize, 0);
    std::vector<float> lookup(tableSize);
    auto tableAt = [&](int tileY, int tileX) {
        return (std::size_t(tileY) * std::size_t(grid.tilesX) + std::size_t(tileX)) * binsPerTile;
    };
    // Offset of each column's tile within a row of tables.
    std::vector<std::size_t> columnTable(static_cast<std::size_t>(cols));
    for (int x = 0; x < cols; ++x) {
        columnTable[std::size_t(x)] = std::size_t(x / grid.tileWidth) * binsPerTile;
    }

    // One job owns whole tile rows, so no two jobs touch the same histogram.
    detail::parallelRows(std::size_t(grid.tilesY), MIN_TILE_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        for (int tileY = int(begin); tileY < int(end); ++tileY) {
            std::int32_t* rowTables = histograms.data() + tableAt(tileY, 0);
            const int yEnd = std::min((tileY + 1) * grid.tileHeight, rows);
            for (int y = tileY * grid.tileHeight; y < yEnd; ++y) {
                const std::uint16_t* pixel = quantised[y];
                for (int x = 0; x < cols; ++x) {
                    ++rowTables[columnTable[std::size_t(x)] + pixel[x]];
                }
            }
            for (int tileX = 0; tileX < grid.tilesX; ++tileX) {
                std::int32_t* histogram = histograms.data() + tableAt(tileY, tileX);
                float* table = lookup.data() + tableAt(tileY, tileX);
                detail::clipHistogram(histogram, bins, grid.clip);
                detail::accumulateHistogram(histogram, bins);
                const std::int32_t total = histogram[bins - 1];
                for (int k = 0; k < bins; ++k) {
                    table[k] = total == 0 ? float(k) / float(bins - 1) : float(histogram[k]) / float(total);
                }
            }
        }
    });

    const std::vector<TileBlend> rowBlends = tileBlends(rows, grid.tileHeight, grid.tilesY);
    const std::vector<TileBlend> colBlends = tileBlends(cols, grid.tileWidth, grid.tilesX);
    cv::Mat_<float> result(rows, cols);
    detail::parallelRows(std::size_t(rows), MIN_IMAGE_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        for (int y = int(begin); y < int(end); ++y) {
            const TileBlend& rowBlend = rowBlends[std::size_t(y)];
            const float* top = lookup.data() + tableAt(rowBlend.first, 0);
            const float* bottom = lookup.data() + tableAt(rowBlend.second, 0);
            const std::uint16_t* pixel = quantised[y];
            float* target = result[y];
            for (int x = 0; x < cols; ++x) {
                const TileBlend& colBlend = colBlends[std::size_t(x)];
                const std::size_t left = std::size_t(colBlend.first) * binsPerTile + pixel[x];
                const std::size_t right = std::size_t(colBlend.second) * binsPerTile + pixel[x];
                const float upper = mix(top[left], top[right], colBlend.weight);
                if (rowBlend.weight == 0.0f) {
                    target[x] = upper;
                } else {
                    target[x] = mix(upper, mix(bottom[left], bottom[right], colBlend.weight), rowBlend.weight);
                }
            }
        }
    });
    out = result;
}

} // namespace wn::math
