// A rendered clip frame as the simulated host's 8-bit pixels.
#pragma once

#include <hostsdk/Effect.h>

#include <opencv2/core/mat.hpp>

#include <cmath>
#include <vector>

namespace solidwatchtest {

// Row after row as the frame holds them, opaque, each channel rounded to the nearest of 256 levels.
inline std::vector<PF_Pixel8> toHostPixels(const cv::Mat_<cv::Vec3f>& frame)
{
    const auto byte = [](float v) { return static_cast<A_u_char>(std::lround(v * 255.0f)); };
    std::vector<PF_Pixel8> pixels;
    pixels.reserve(static_cast<std::size_t>(frame.rows) * static_cast<std::size_t>(frame.cols));
    for (int y = 0; y < frame.rows; ++y) {
        for (int x = 0; x < frame.cols; ++x) {
            const cv::Vec3f& rgb = frame(y, x);
            pixels.push_back(PF_Pixel8{255, byte(rgb[0]), byte(rgb[1]), byte(rgb[2])});
        }
    }
    return pixels;
}

} // namespace solidwatchtest
