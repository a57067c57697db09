// The corner detector: good-features-to-track inside a grid of cells with a budget per cell, inside
// an image pyramid whose levels are mapped back to full resolution.
#pragma once

#include <memory>

#include <opencv2/features2d.hpp>

namespace corners {

// Corners a detection keeps at most, in total over the grid.
inline constexpr int MAX_DETECTED_CORNERS = 50000;

// The detector chain for a minimum corner distance (pixels, at least 0) and a grid of at least one
// row and one column (std::invalid_argument otherwise). The pyramid has minDistance / 5 + 2 levels
// above the full-resolution one; key points carry their level as octave.
std::unique_ptr<cv::Feature2D> buildDetector(int minDistance, int gridRows, int gridCols);

} // namespace corners
