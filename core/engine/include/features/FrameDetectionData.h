// Corner detections of one frame, with the byte form they take in a detection cache.
#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace features {

struct FrameDetectionData {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors; // 8-bit, one row of 61 bytes per keypoint
    cv::Mat histDescriptors; // 32-bit float, one row of 256 per keypoint

    // "SWDC" and four zero bytes, version 1, the keypoint count N (64-bit each, little-endian), then N
    // keypoints of 28 bytes, the descriptor rows and the histogram rows: 24 + 1113 N bytes. `bytes`
    // is resized to exactly that. Both matrices must have N rows of the sizes above.
    static void serialize(FrameDetectionData const& data, std::vector<std::uint8_t>& bytes);
    // Nothing for bytes of another magic, version or length.
    static std::optional<FrameDetectionData> deserialize(std::vector<std::uint8_t> const& bytes);
};

} // namespace features
