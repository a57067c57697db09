// Tracker values and their core numbers.
#include "corvane/wn/TrackerValues.h"

#include "utils/Exceptions.h"
#include "utils/RecordText.h"
#include "utils/TextHash.h"

namespace corvane::wn {

std::string PixelFocalLength::toString() const
{
    // One field, value, formatted through RecordText.
    return utils::RecordText("PixelFocalLength").field("value", value).str();
}

std::int32_t SolidWatchState::hashCode() const
{
    // The hash depends on the text alone.
    return utils::textHashCode(text);
}

const char* toString(FocalLengthEstimationMode mode)
{
    // Each enumerator has a case; any other value falls out of the switch to invalidEnum.
    switch (mode) {
    case FocalLengthEstimationMode::CAMERA:
        return "CAMERA";
    case FocalLengthEstimationMode::STATIC:
        return "STATIC";
    case FocalLengthEstimationMode::ZOOM:
        return "ZOOM";
    }
    utils::invalidEnum();
}

const char* toString(Direction direction)
{
    // Every value other than FORWARD prints as BACKWARD.
    return direction == Direction::FORWARD ? "FORWARD" : "BACKWARD";
}

const char* toString(DeserializeStatus status)
{
    // Every value other than SUCCESS prints as FAILED.
    return status == DeserializeStatus::SUCCESS ? "SUCCESS" : "FAILED";
}

const char* toString(ComputationState state)
{
    switch (state) {
    case ComputationState::RUNNING:
        return "RUNNING";
    case ComputationState::SUCCESS:
        return "SUCCESS";
    case ComputationState::FAILED:
        return "FAILED";
    }
    utils::invalidEnum();
}

wn_SolidWatchFocalLengthMode toWn(FocalLengthEstimationMode mode)
{
    // Must stay the inverse of toFocalLengthEstimationMode below, so that a mode sent to the core
    // reads back unchanged.
    switch (mode) {
    case FocalLengthEstimationMode::CAMERA:
        return wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH;
    case FocalLengthEstimationMode::STATIC:
        return wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH;
    case FocalLengthEstimationMode::ZOOM:
        return wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH;
    }
    utils::invalidEnum();
}

FocalLengthEstimationMode toFocalLengthEstimationMode(std::int32_t value)
{
    // The number comes from the core; any number outside the three modes goes to invalidEnum.
    switch (value) {
    case wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH:
        return FocalLengthEstimationMode::CAMERA;
    case wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH:
        return FocalLengthEstimationMode::STATIC;
    case wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH:
        return FocalLengthEstimationMode::ZOOM;
    default:
        utils::invalidEnum();
    }
}

ComputationState toComputationState(std::int32_t value)
{
    // The core's numbers map by position: 0 running, 1 success, 2 failed; any other number goes to
    // invalidEnum.
    switch (value) {
    case 0:
        return ComputationState::RUNNING;
    case 1:
        return ComputationState::SUCCESS;
    case 2:
        return ComputationState::FAILED;
    default:
        utils::invalidEnum();
    }
}

} // namespace corvane::wn
