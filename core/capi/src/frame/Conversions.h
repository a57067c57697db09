// Conversions between the C values and the core's values, member by member; lists become new handles.
#pragma once

#include "corvane/wn.h"

#include "wn/FocalLengthMode.h"
#include "wn/Pin.h"
#include "wn/Version.h"
#include "wn/geo/FaceIdSet.h"
#include "wn/geo/SurfacePoint.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wn::c::detail {

inline glm::vec2 convert(wn_vec2 v)
{
    return {v.x, v.y};
}
inline wn_vec2 convert(glm::vec2 const& v)
{
    return {v.x, v.y};
}
inline glm::vec3 convert(wn_vec3 v)
{
    return {v.x, v.y, v.z};
}
inline wn_vec3 convert(glm::vec3 const& v)
{
    return {v.x, v.y, v.z};
}
inline glm::vec4 convert(wn_vec4 v)
{
    return {v.x, v.y, v.z, v.w};
}
inline wn_vec4 convert(glm::vec4 const& v)
{
    return {v.x, v.y, v.z, v.w};
}
// Column c of one is column c of the other.
inline glm::mat4 convert(wn_mat4x4 const& m)
{
    return {convert(m.cols[0]), convert(m.cols[1]), convert(m.cols[2]), convert(m.cols[3])};
}
inline wn_mat4x4 convert(glm::mat4 const& m)
{
    return {{convert(m[0]), convert(m[1]), convert(m[2]), convert(m[3])}};
}

geo::SurfacePoint convert(wn_SurfacePoint const& point);
wn_SurfacePoint convert(geo::SurfacePoint const& point);
Pin convert(wn_Pin const& pin);
wn_Pin convert(Pin const& pin);
// The pin's 3-D object point is not carried over.
wn_ProjectedPin convert(ProjectedPin const& pin);
wn_Bbox convert(std::pair<glm::vec3, glm::vec3> const& box);
Version convert(wn_Version version);
wn_Version convert(Version const& version);

// 1 STATIC, 2 ZOOM, any other value CAMERA: hosts may pass and answer any int.
inline FocalLengthMode toFocalLengthMode(wn_SolidWatchFocalLengthMode mode)
{
    switch (static_cast<int>(mode)) {
    case 1:
        return FocalLengthMode::STATIC_FOCAL_LENGTH;
    case 2:
        return FocalLengthMode::ZOOM_FOCAL_LENGTH;
    default:
        return FocalLengthMode::CAMERA_FOCAL_LENGTH;
    }
}
inline wn_SolidWatchFocalLengthMode convert(FocalLengthMode mode)
{
    switch (mode) {
    case FocalLengthMode::STATIC_FOCAL_LENGTH:
        return wn_SolidWatchFocalLengthMode_STATIC_FOCAL_LENGTH;
    case FocalLengthMode::ZOOM_FOCAL_LENGTH:
        return wn_SolidWatchFocalLengthMode_ZOOM_FOCAL_LENGTH;
    default:
        return wn_SolidWatchFocalLengthMode_CAMERA_FOCAL_LENGTH;
    }
}

inline wn_bool answerFlag(bool value)
{
    return value ? 1 : 0;
}

// 1 with `out` written when given, or 0 with `out` untouched.
template <class Out, class T>
wn_bool answerOptional(std::optional<T> const& value, Out* out)
{
    if (!value)
        return 0;
    if (out != nullptr)
        *out = convert(*value);
    return 1;
}

// Any non-zero flag is true.
std::vector<bool> toBools(wn_vector_wn_bool const& flags);
std::vector<glm::mat4> toMatrices(wn_vector_wn_mat4x4 const& matrices);
std::vector<std::int32_t> toFrames(wn_vector_wn_frame_t const& frames);

// New handles holding a copy of the values.
wn_string* newString(std::string text);
wn_vector_wn_vec3* newVec3Vector(std::vector<glm::vec3> const& points);
wn_vector_wn_bool* newBoolVector(std::vector<bool> const& flags);
wn_vector_wn_ProjectedPin* newProjectedPinVector(std::vector<ProjectedPin> const& pins);
wn_vector_wn_frame_t* newFrameVector(std::vector<std::int32_t> frames);
wn_hash_set_size_t* newHashSet(geo::FaceIdSet const& ids);
geo::FaceIdSet toFaceIdSet(wn_hash_set_size_t const& set);

} // namespace wn::c::detail
