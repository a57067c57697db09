// The steps of the histogram equalisation, shared by the float equalisation and the detection
// image, and exposed for testing.
#pragma once

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <vector>

namespace wn::math::detail {

// Images with fewer rows or columns than this are not equalised.
inline constexpr int MIN_EQUALIZED_SIDE = 32;

// How an image is cut into tiles and how many counts a histogram bin may keep.
struct ClaheGrid {
    int tilesX = 1;
    int tilesY = 1;
    int tileWidth = 1; // pixels; the last column of tiles may be narrower
    int tileHeight = 1; // pixels; the last row of tiles may be lower
    std::int32_t clip = 1;
};

ClaheGrid claheGrid(int rows, int cols, double clipLimit, int tileWidth, int tileHeight, int bins);

// Caps every bin at `clip` and spreads the excess: excess / bins to every bin, then one more to
// every (bins / r)-th bin starting half a step in, r being the remainder (this may add more than r).
void clipHistogram(std::int32_t* histogram, int bins, std::int32_t clip);

// In place: the cumulative histogram minus its first non-empty step (the first non-empty bin becomes
// 0, the bin after it keeps its own count). An empty histogram stays empty.
void accumulateHistogram(std::int32_t* histogram, int bins);

// Adds one row of quantised values (each below `bins`) to the histograms of its row of tiles, laid
// out [tile column][bin].
void countRow(const std::uint16_t* quantised, int cols, ClaheGrid const& grid, int bins, std::int32_t* rowHistograms);

// Turns the histograms of one row of tiles ([tile column][bin], consumed) into their lookup tables
// (same layout): clipped, accumulated and divided by the total, or the identity for an empty tile.
void tileRowLookup(std::int32_t* rowHistograms, ClaheGrid const& grid, int bins, float* rowLookup);

// Blends, for every pixel, the lookup tables ([tile row][tile column][bin]) of the four nearest
// tiles at the pixel's quantised value.
class ClaheBlender {
public:
    ClaheBlender(ClaheGrid const& grid, int bins, int rows, int cols);

    // Rows [begin, end) of `out`, which has the quantised image's size.
    void blendRows(cv::Mat_<std::uint16_t> const& quantised, const float* lookup, int begin, int end,
                   cv::Mat_<float>& out) const;
    // The same scaled by 255 into 8 bits with OpenCV's rounding and saturation.
    void blendRows(cv::Mat_<std::uint16_t> const& quantised, const float* lookup, int begin, int end,
                   cv::Mat_<uchar>& out) const;

    // Where a pixel row (or column) sits between the centres of two tiles.
    struct Position {
        int first = 0;
        int second = 0;
        float weight = 0.0f; // of the second tile
    };

private:
    template <class Pixel>
    void blend(cv::Mat_<std::uint16_t> const& quantised, const float* lookup, int begin, int end,
               cv::Mat_<Pixel>& out) const;

    std::size_t tableRowSize = 0; // floats per row of tiles
    std::vector<Position> rowPositions;
    // Per column: offsets of the two tiles' tables within a row of tables, and the weight.
    std::vector<std::size_t> firstTable;
    std::vector<std::size_t> secondTable;
    std::vector<float> columnWeight;
};

} // namespace wn::math::detail
