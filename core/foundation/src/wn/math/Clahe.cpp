// Contrast-limited adaptive histogram equalisation: one 16-bit quantised copy of the image,
// histograms per tile built in parallel over tile rows, and a per-pixel blend of the four nearest
// tiles' lookup tables in parallel over image rows.
#include "wn/math/ImagePreprocessing.h"
#include "wn/math/detail/Clahe.h"

#include "ParallelRows.h"

#include <opencv2/core.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <vector>

namespace wn::math {

namespace detail {

// Counts the tiles that fit whole in each direction (at least one), then rounds the tile size up
// so that the tiles cover the image. For example, 1000 rows with tileHeight 90 give 11 tiles of
// ceil(1000 / 11) = 91 rows.
ClaheGrid claheGrid(int rows, int cols, double clipLimit, int tileWidth, int tileHeight, int bins)
{
    ClaheGrid grid;
    grid.tilesY = std::max(1, rows / tileHeight);
    grid.tilesX = std::max(1, cols / tileWidth);
    grid.tileHeight = (rows + grid.tilesY - 1) / grid.tilesY;
    grid.tileWidth = (cols + grid.tilesX - 1) / grid.tilesX;
    // The clip is clipLimit times a full tile's mean count per bin. For 90x90 tiles, limit 3 and
    // 3333 bins, that is trunc(24300 / 3333) = 7.
    const double clip = std::trunc(double(grid.tileWidth) * (double(grid.tileHeight) * clipLimit) / double(bins));
    // At least one count per bin (also for a clip limit that is not a number).
    grid.clip = clip >= 1.0 ? std::int32_t(std::min(clip, double(INT32_MAX))) : 1;
    return grid;
}

// Cuts every bin down to clip and hands the cut counts back: the same share to every bin, then one
// more to bins spaced bins / remainder apart, starting half a step in. For 4 bins and an excess of
// 6, each bin gains 1 and bins 1 and 3 gain one more. Bins may end above clip afterwards.
void clipHistogram(std::int32_t* histogram, int bins, std::int32_t clip)
{
    // The cut counts are summed in 64 bits because their sum over many bins can pass the 32-bit
    // range.
    std::int64_t excess = 0;
    for (int k = 0; k < bins; ++k) {
        const std::int32_t over = histogram[k] > clip ? histogram[k] - clip : 0;
        excess += over;
        histogram[k] -= over;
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

// Makes a running sum that leaves out the count of the first non-zero bin, so that bin and all
// before it end at 0. For example, [0,2,3,5] becomes [0,0,3,8], and the last bin holds the total
// minus the left-out count. An all-zero histogram is left as it is.
void accumulateHistogram(std::int32_t* histogram, int bins)
{
    const std::int32_t* end = histogram + bins;
    std::int32_t* first = std::find_if(histogram, histogram + bins, [](std::int32_t count) { return count != 0; });
    if (first == end) {
        return;
    }
    *first = 0;
    // Starts two past the first non-zero bin: the bin right after it keeps its own count, since
    // the bin before it is now 0.
    for (std::int32_t* bin = first + 2; bin < end; ++bin) {
        *bin += bin[-1];
    }
}

// Adds one row's levels to the histograms of the tiles the row crosses. Each tile has a block of
// bins, laid out left to right. Levels must be below bins, and the caller clears the blocks.
// Because tileWidth is rounded up, the last blocks can receive no counts.
void countRow(const std::uint16_t* quantised, int cols, ClaheGrid const& grid, int bins, std::int32_t* rowHistograms)
{
    std::int32_t* histogram = rowHistograms;
    for (int x = 0; x < cols; x += grid.tileWidth, histogram += bins) {
        const int end = std::min(x + grid.tileWidth, cols);
        for (int column = x; column < end; ++column) {
            ++histogram[quantised[column]];
        }
    }
}

// Turns each tile's histogram into its table in place: clip, running sum, then division by the
// last sum, so each table runs from 0 to 1 and reaches 1 at its last bin.
void tileRowLookup(std::int32_t* rowHistograms, ClaheGrid const& grid, int bins, float* rowLookup)
{
    for (int tileX = 0; tileX < grid.tilesX; ++tileX) {
        std::int32_t* histogram = rowHistograms + std::size_t(tileX) * std::size_t(bins);
        float* table = rowLookup + std::size_t(tileX) * std::size_t(bins);
        clipHistogram(histogram, bins, grid.clip);
        accumulateHistogram(histogram, bins);
        const std::int32_t total = histogram[bins - 1];
        // A tile whose sum is zero, empty or with a single occupied level, gets the identity ramp
        // k / (bins - 1).
        if (total == 0) {
            for (int k = 0; k < bins; ++k) {
                table[k] = float(k) / float(bins - 1);
            }
        } else {
            int k = 0;
#if defined(__SSE2__)
            // Does the loop's per-bin division four bins at a time; the scalar loop below finishes
            // the bins left over.
            const __m128 divisor = _mm_set1_ps(float(total));
            for (; k + 4 <= bins; k += 4) {
                const __m128i counts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(histogram + k));
                _mm_storeu_ps(table + k, _mm_div_ps(_mm_cvtepi32_ps(counts), divisor));
            }
#endif
            for (; k < bins; ++k) {
                table[k] = float(histogram[k]) / float(total);
            }
        }
    }
}

namespace {

// Finds each pixel's place between tile centres: f = i / tileSize - 0.5, the two tiles around f
// clamped to the grid, and the weight of the second tile. With tile size 90, pixel 180 gives f =
// 1.5, tiles 1 and 2, weight 0.5. Pixel 0 gives f = -0.5, tile 0 twice, weight 0. Beyond the last
// centre, both tiles are the last one.
std::vector<ClaheBlender::Position> tilePositions(int pixels, int tileSize, int tiles)
{
    std::vector<ClaheBlender::Position> positions(static_cast<std::size_t>(pixels));
    const float inverse = 1.0f / float(tileSize);
    for (int i = 0; i < pixels; ++i) {
        const float f = float(i) * inverse - 0.5f;
        ClaheBlender::Position& position = positions[std::size_t(i)];
        position.first = std::clamp(int(std::floor(f)), 0, tiles - 1);
        position.second = std::clamp(int(std::ceil(f)), 0, tiles - 1);
        // Before the first centre, f - first is negative; the weight is held at 0 there.
        position.weight = std::max(0.0f, f - float(position.first));
    }
    return positions;
}

// A zero weight returns a exactly, not a rounded sum.
float mix(float a, float b, float weight)
{
    return weight == 0.0f ? a : (1.0f - weight) * a + weight * b;
}

inline void store(float value, float& target)
{
    target = value;
}

inline void store(float value, uchar& target)
{
    // The value is scaled to 0..255, then rounded and saturated by OpenCV.
    target = cv::saturate_cast<uchar>(value * 255.0f);
}

#if defined(__SSE2__)
// The blend of four pixels. Without the scalar form's test for a zero weight: with finite,
// non-negative table values, (1 - 0) · a + 0 · b is a exactly.
template <bool TWO_ROWS>
inline __m128 blendFour(const float* top, const float* bottom, const std::size_t* first, const std::size_t* second,
                        const float* weight, const std::uint16_t* value, __m128 rowWeight)
{
    // These are the four pixels' levels, each used as an offset into a tile's table.
    const std::size_t v0 = value[0], v1 = value[1], v2 = value[2], v3 = value[3];
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 w = _mm_loadu_ps(weight);
    const __m128 keep = _mm_sub_ps(one, w);
    // SSE2 has no gather, so the table entries are loaded one by one into a vector. The left and
    // right tiles' values are then mixed by the column weights.
    auto across = [&](const float* tables) {
        const __m128 a =
            _mm_setr_ps(tables[first[0] + v0], tables[first[1] + v1], tables[first[2] + v2], tables[first[3] + v3]);
        const __m128 b =
            _mm_setr_ps(tables[second[0] + v0], tables[second[1] + v1], tables[second[2] + v2], tables[second[3] + v3]);
        return _mm_add_ps(_mm_mul_ps(keep, a), _mm_mul_ps(w, b));
    };
    const __m128 upper = across(top);
    // A row on a tile-row centre needs only the upper tables.
    if constexpr (!TWO_ROWS) {
        return upper;
    } else {
        const __m128 lower = across(bottom);
        return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, rowWeight), upper), _mm_mul_ps(rowWeight, lower));
    }
}

inline void storeEight(__m128 low, __m128 high, float* target)
{
    _mm_storeu_ps(target, low);
    _mm_storeu_ps(target + 4, high);
}

// Scaled by 255, rounded and saturated as OpenCV's 8-bit conversion does.
inline void storeEight(__m128 low, __m128 high, uchar* target)
{
    const __m128 scale = _mm_set1_ps(255.0f);
    // The conversion rounds to nearest in the default mode. The packs saturate to signed 16 bits,
    // then to unsigned 0..255. Both halves of the packed result hold the same eight bytes, so only
    // the low eight are stored.
    const __m128i words =
        _mm_packs_epi32(_mm_cvtps_epi32(_mm_mul_ps(low, scale)), _mm_cvtps_epi32(_mm_mul_ps(high, scale)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(target), _mm_packus_epi16(words, words));
}
#endif

} // namespace

// Precomputes, per column, the offsets of the left and right tiles' tables (tile index times bins)
// and the column weight, and per row, the tile positions. tableRowSize is the stride of one row of
// tiles in lookup.
ClaheBlender::ClaheBlender(ClaheGrid const& grid, int bins, int rows, int cols)
    : tableRowSize(std::size_t(grid.tilesX) * std::size_t(bins)),
      rowPositions(tilePositions(rows, grid.tileHeight, grid.tilesY))
{
    const std::vector<Position> columns = tilePositions(cols, grid.tileWidth, grid.tilesX);
    firstTable.reserve(columns.size());
    secondTable.reserve(columns.size());
    columnWeight.reserve(columns.size());
    for (Position const& column : columns) {
        firstTable.push_back(std::size_t(column.first) * std::size_t(bins));
        secondTable.push_back(std::size_t(column.second) * std::size_t(bins));
        columnWeight.push_back(column.weight);
    }
}

// Interpolates the four nearest tiles' tables bilinearly at each pixel's level, for rows [begin,
// end) only. Jobs on disjoint row ranges therefore write disjoint rows of out. lookup must hold
// tilesY rows of tableRowSize floats, and quantised and out must have the blender's size.
template <class Pixel>
void ClaheBlender::blend(cv::Mat_<std::uint16_t> const& quantised, const float* lookup, int begin, int end,
                         cv::Mat_<Pixel>& out) const
{
    const int cols = quantised.cols;
    const std::size_t* first = firstTable.data();
    const std::size_t* second = secondTable.data();
    const float* weight = columnWeight.data();
    for (int y = begin; y < end; ++y) {
        const Position& row = rowPositions[std::size_t(y)];
        const float* top = lookup + std::size_t(row.first) * tableRowSize;
        const float* bottom = lookup + std::size_t(row.second) * tableRowSize;
        const std::uint16_t* value = quantised[y];
        Pixel* target = out[y];
        int x = 0;
#if defined(__SSE2__)
        const __m128 rowWeight = _mm_set1_ps(row.weight);
        // The row weight is fixed for a row, so the choice between the one-row and two-row blend
        // is made once per row.
        if (row.weight == 0.0f) {
            for (; x + 8 <= cols; x += 8) {
                storeEight(blendFour<false>(top, bottom, first + x, second + x, weight + x, value + x, rowWeight),
                           blendFour<false>(top, bottom, first + x + 4, second + x + 4, weight + x + 4, value + x + 4,
                                            rowWeight),
                           target + x);
            }
        } else {
            for (; x + 8 <= cols; x += 8) {
                storeEight(blendFour<true>(top, bottom, first + x, second + x, weight + x, value + x, rowWeight),
                           blendFour<true>(top, bottom, first + x + 4, second + x + 4, weight + x + 4, value + x + 4,
                                           rowWeight),
                           target + x);
            }
        }
#endif
        // Handles the columns left after the groups of eight, or every column without SSE2.
        for (; x < cols; ++x) {
            const std::size_t v = value[x];
            const float upper = mix(top[first[x] + v], top[second[x] + v], weight[x]);
            if (row.weight == 0.0f) {
                store(upper, target[x]);
            } else {
                store(mix(upper, mix(bottom[first[x] + v], bottom[second[x] + v], weight[x]), row.weight), target[x]);
            }
        }
    }
}

// Float output keeps the blended table values; the 8-bit overload below scales them by 255.
void ClaheBlender::blendRows(cv::Mat_<std::uint16_t> const& quantised, const float* lookup, int begin, int end,
                             cv::Mat_<float>& out) const
{
    blend(quantised, lookup, begin, end, out);
}

void ClaheBlender::blendRows(cv::Mat_<std::uint16_t> const& quantised, const float* lookup, int begin, int end,
                             cv::Mat_<uchar>& out) const
{
    blend(quantised, lookup, begin, end, out);
}

} // namespace detail

namespace {

// Tile rows per histogram job and image rows per interpolation job, at least.
constexpr unsigned long MIN_TILE_ROWS_PER_JOB = 1;
constexpr unsigned long MIN_IMAGE_ROWS_PER_JOB = 64;

} // namespace

void equalizeHistWithClahe(cv::Mat_<float> const& in, cv::Mat_<float>& out, double clipLimit, int tileWidth,
                           int tileHeight, int bins)
{
    CV_Assert(tileWidth >= 1 && tileHeight >= 1);
    CV_Assert(bins >= 2 && bins <= 65536);
    // An image smaller than MIN_EQUALIZED_SIDE on either side is returned unchanged, and out
    // shares in's pixels.
    if (in.rows < detail::MIN_EQUALIZED_SIDE || in.cols < detail::MIN_EQUALIZED_SIDE) {
        out = in;
        return;
    }
    const int rows = in.rows;
    const int cols = in.cols;
    const detail::ClaheGrid grid = detail::claheGrid(rows, cols, clipLimit, tileWidth, tileHeight, bins);

    cv::Mat_<std::uint16_t> quantised;
    // Scales [0,1] to levels with OpenCV's rounding and saturation, so negatives become 0. With
    // 256 bins, 0.5 becomes 127.5, which rounds to 128.
    in.convertTo(quantised, CV_16U, bins - 1);
    // Values above 1 saturate beyond the last bin; they count as 1.
    const auto lastBin = std::uint16_t(bins - 1);
    cv::min(quantised, lastBin, quantised);

    const std::size_t tableRowSize = std::size_t(grid.tilesX) * std::size_t(bins);
    std::vector<float> lookup(std::size_t(grid.tilesY) * tableRowSize);
    // One job owns whole tile rows, so no two jobs touch the same histogram.
    detail::parallelRows(std::size_t(grid.tilesY), MIN_TILE_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        // Each job has one set of histograms, reused for each of its tile rows and cleared before
        // each one, because countRow only adds.
        std::vector<std::int32_t> histograms(tableRowSize);
        for (int tileY = int(begin); tileY < int(end); ++tileY) {
            std::fill(histograms.begin(), histograms.end(), 0);
            // The last tile row may be cut short by the image, or hold no rows at all; an empty
            // row leaves zero histograms and identity tables.
            const int yEnd = std::min((tileY + 1) * grid.tileHeight, rows);
            for (int y = tileY * grid.tileHeight; y < yEnd; ++y) {
                detail::countRow(quantised[y], cols, grid, bins, histograms.data());
            }
            detail::tileRowLookup(histograms.data(), grid, bins, lookup.data() + std::size_t(tileY) * tableRowSize);
        }
    });

    // The blend reads the tables of two tile rows for each pixel, so it needs every table built
    // above.
    const detail::ClaheBlender blender(grid, bins, rows, cols);
    cv::Mat_<float> result(rows, cols);
    detail::parallelRows(std::size_t(rows), MIN_IMAGE_ROWS_PER_JOB, [&](unsigned long begin, unsigned long end) {
        blender.blendRows(quantised, lookup.data(), int(begin), int(end), result);
    });
    out = result;
}

} // namespace wn::math
