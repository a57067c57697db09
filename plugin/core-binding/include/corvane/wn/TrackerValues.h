// The small values a tracker takes and returns: focal lengths in pixels, the focal-length mode, the
// tracking direction, the saved state text and the outcome of restoring it, and the state of a job.
#pragma once

#include "corvane/wn.h"
#include "utils/HashCode.h"

#include <cstdint>
#include <functional>
#include <string>

namespace corvane::wn {

// A focal length in pixels.
struct PixelFocalLength {
    float value = 0.0f;

    // As float values in the plug-in's records: every NaN equals every NaN, 0.0 and -0.0 differ.
    friend bool operator==(const PixelFocalLength& x, const PixelFocalLength& y)
    {
        return utils::floatHashBits(x.value) == utils::floatHashBits(y.value);
    }
    std::int32_t hashCode() const { return utils::floatHashBits(value); }
    std::string toString() const;
};

// Core values 0, 1, 2.
enum class FocalLengthEstimationMode { CAMERA, STATIC, ZOOM };

// FORWARD is the core's forward flag 1, BACKWARD 0.
enum class Direction { FORWARD, BACKWARD };

enum class DeserializeStatus { SUCCESS, FAILED };

// Core values 0, 1, 2.
enum class ComputationState { RUNNING, SUCCESS, FAILED };

// The tracker's state as the core saves it, a text the plug-in treats as opaque; its text form is the
// text itself.
struct SolidWatchState {
    std::string text;

    friend bool operator==(const SolidWatchState&, const SolidWatchState&) = default;
    std::int32_t hashCode() const;
    const std::string& toString() const { return text; }
};

inline bool isForward(Direction direction)
{
    return direction == Direction::FORWARD;
}

// The entry's name.
const char* toString(FocalLengthEstimationMode mode);
const char* toString(Direction direction);
const char* toString(DeserializeStatus status);
const char* toString(ComputationState state);

wn_SolidWatchFocalLengthMode toWn(FocalLengthEstimationMode mode);
// 0, 1, 2; any other value fails with the illegal-state error "Invalid enum.".
FocalLengthEstimationMode toFocalLengthEstimationMode(std::int32_t value);
// 0, 1, 2; any other value fails with the illegal-state error "Invalid enum.".
ComputationState toComputationState(std::int32_t value);

} // namespace corvane::wn

template <>
struct std::hash<corvane::wn::PixelFocalLength> : utils::HashCodeHasher {};
template <>
struct std::hash<corvane::wn::SolidWatchState> : utils::HashCodeHasher {};
