// A picture of the result: a few frames side by side, each with the tracked box's wireframe drawn over
// the true box's, under a legend.
#pragma once

#include <glm/vec2.hpp>
#include <opencv2/core/mat.hpp>

#include <string>
#include <vector>

namespace box_tracking {

struct SheetPanel {
    int frame = 0;
    // The frame as rendered and handed to the core: linear RGB in [0, 1], row 0 at the picture's bottom.
    cv::Mat_<cv::Vec3f> image;
    // The box's 8 corners in the frame's pixels (column, row), corner i at +x when bit 0 is set, +y bit
    // 1, +z bit 2.
    std::vector<glm::vec2> trackedCorners;
    std::vector<glm::vec2> trueCorners;
    std::string note; // after the frame number, e.g. how far the corners are off
};

// The true box is drawn wide in this colour, the tracked box thin over it in the other (BGR).
inline const cv::Scalar TRUE_BOX_COLOUR{0, 140, 255}; // orange
inline const cv::Scalar TRACKED_BOX_COLOUR{255, 255, 0}; // cyan

// Each panel scaled to fit 640 x 480 pixels and turned the right way up: a picture's first row is its
// top. The sheet as it is drawn.
cv::Mat drawContactSheet(std::vector<SheetPanel> const& panels);
// Throws std::invalid_argument when the image writer cannot write a sheet under the file's extension,
// naming the extensions it can.
void checkSheetName(std::string const& path);
// Draws it and encodes it in the format the file's extension names; std::runtime_error naming the file
// and the reason when it cannot be encoded.
std::string encodeContactSheet(std::string const& path, std::vector<SheetPanel> const& panels);

} // namespace box_tracking
