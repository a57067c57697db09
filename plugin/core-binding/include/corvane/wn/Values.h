// The value records the binding's operations take and return, and the conversions between the
// plug-in's vectors, matrices and versions and the C values of the core interface.
#pragma once

#include "corvane/wn.h"
#include "math/Mat4F.h"
#include "math/Vec.h"
#include "utils/Frame.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::wn {

// One pin of a frame: its flag and its image position in pixels.
struct Pin {
    bool enabled = false;
    math::Vec2F imgPos;

    friend bool operator==(const Pin&, const Pin&) = default;
    std::int32_t hashCode() const;
    std::string toString() const;
};

// A pin with the image position where its surface point projects at that frame (`surfacePoint`).
struct ProjectedPin {
    bool enabled = false;
    math::Vec2F imgPos;
    math::Vec2F surfacePoint;

    friend bool operator==(const ProjectedPin&, const ProjectedPin&) = default;
    std::int32_t hashCode() const;
    std::string toString() const;
};

// A point on the tracked geometry, kept as the core's C value and handed back to it unchanged.
// Equal and hashed by the value's bytes.
struct SurfacePoint {
    wn_SurfacePoint surfacePoint{};

    friend bool operator==(const SurfacePoint& x, const SurfacePoint& y);
    std::int32_t hashCode() const;
    // "SurfacePoint(surfacePoint=wn_SurfacePoint)": the C value shows no fields.
    std::string toString() const;
};

// First and last frame holding tracking results, both included.
struct TrackframesRange {
    utils::Frame from;
    utils::Frame to;

    friend bool operator==(const TrackframesRange&, const TrackframesRange&) = default;
    std::int32_t hashCode() const;
    std::string toString() const;
};

// Proportions of the head primitive, relative to its height.
struct DefaultSizes {
    double width = 0;
    double height = 0;
    double depth = 0;

    // Every NaN equals every NaN; 0.0 and -0.0 differ.
    friend bool operator==(const DefaultSizes& x, const DefaultSizes& y);
    std::int32_t hashCode() const;
    std::string toString() const;
};

// Model matrices written as animation keys: modelMats[i] belongs to keyframes[i].
struct TrackAnimation {
    std::vector<utils::Frame> keyframes;
    std::vector<math::Mat4F> modelMats;

    friend bool operator==(const TrackAnimation&, const TrackAnimation&) = default;
    std::int32_t hashCode() const;
    std::string toString() const;
};

// A version number (the host's, or a plug-in version on offer).
struct Version {
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t patch = 0;

    friend bool operator==(const Version&, const Version&) = default;
    std::int32_t hashCode() const;
    std::string toString() const;
};

wn_vec2 toWnVec2(const math::Vec2F& v);
math::Vec2F toVec2F(const wn_vec2& v);
wn_vec3 toWnVec3(const math::Vec3F& v);
math::Vec3F toVec3F(const wn_vec3& v);

// Both are the identity on column-major storage: element 4c + r is component r of C column c.
wn_mat4x4 toWnMat4(const math::Mat4F& m);
math::Mat4F toMat4F(const wn_mat4x4& m);

// The value when the presence flag is exactly 1, else none.
std::optional<std::uint64_t> toULong(const wn_optional_size_t& value);

// 0 is false and 1 true; any other value fails with "Invalid wn_bool value.". Check the core's last
// error before converting, so that a failure's -1 surfaces as the core's error instead.
bool toBoolean(std::int32_t value);

wn_Version toWn(const Version& version);

// The flag through toBoolean, imgPos from the image position, surfacePoint from the projected one.
ProjectedPin toProjectedPin(const wn_ProjectedPin& pin);

// The text of a string the core handed over, which is deleted on every path. A missing string is a
// null-reference error, a string without text "C-string of wn_string can't be null.".
std::string takeWnString(wn_string* string);

} // namespace corvane::wn

template <>
struct std::hash<corvane::wn::Pin> : utils::HashCodeHasher {};
template <>
struct std::hash<corvane::wn::ProjectedPin> : utils::HashCodeHasher {};
template <>
struct std::hash<corvane::wn::SurfacePoint> : utils::HashCodeHasher {};
template <>
struct std::hash<corvane::wn::TrackframesRange> : utils::HashCodeHasher {};
template <>
struct std::hash<corvane::wn::DefaultSizes> : utils::HashCodeHasher {};
template <>
struct std::hash<corvane::wn::TrackAnimation> : utils::HashCodeHasher {};
template <>
struct std::hash<corvane::wn::Version> : utils::HashCodeHasher {};
