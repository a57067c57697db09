// Where a tracker's focal length comes from.
#pragma once

#include <cstdint>

namespace wn {

enum class FocalLengthMode : std::int32_t {
    CAMERA_FOCAL_LENGTH = 0, // the camera input's own projection
    STATIC_FOCAL_LENGTH = 1, // one focal length for the whole clip
    ZOOM_FOCAL_LENGTH = 2, // a focal length per frame
};

} // namespace wn
