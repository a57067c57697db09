// The steps of the histogram equalisation, exposed for testing.
#pragma once

#include <cstdint>

namespace wn::math::detail {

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

} // namespace wn::math::detail
