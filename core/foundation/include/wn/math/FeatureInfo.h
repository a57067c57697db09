// One image feature as the corner tracker keeps it, and its 28-byte stored record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wn::math {

// How one feature fared under optical flow.
struct FlowQuality {
    float forwardBackwardError = 0.0f; // pixels between a point and its position tracked forward and back
    float flowError = 0.0f; // the optical-flow error of the point
    bool tracked = false;
};

struct FeatureInfo {
    FeatureInfo() = default;
    FeatureInfo(std::uint32_t id, float x, float y, float quality, FlowQuality flowQuality = {})
        : id(id), x(x), y(y), quality(quality), flowQuality(flowQuality)
    {}

    std::uint32_t id = 0;
    float x = 0.0f; // column, pixels
    float y = 0.0f; // row, pixels
    float quality = 0.0f;
    FlowQuality flowQuality;
};

using FeatureInfoList = std::vector<FeatureInfo>;

// Stored record: id, x, y, quality, forward-backward error, flow error (little-endian 32-bit each),
// the tracked flag as one byte, three padding bytes.
constexpr std::size_t FEATURE_RECORD_SIZE = 28;
using FeatureRecord = std::array<std::uint8_t, FEATURE_RECORD_SIZE>;

// The record of a feature; padding bytes are written as zero.
FeatureRecord toRecord(FeatureInfo const& feature);
// The feature of a record; padding is ignored and any non-zero flag byte reads as tracked.
FeatureInfo fromRecord(std::uint8_t const* record);

} // namespace wn::math
