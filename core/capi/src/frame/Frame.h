// The frame every export runs its body in: a failure becomes the calling thread's last error and the
// export answers the neutral value of its result type. Nothing leaves an export as an exception.
#pragma once

#include "corvane/wn.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

namespace wn::c::detail {

// The answer of a failed export, by result type. Families with result types of their own add
// specialisations.
template <class R>
struct Neutral;

template <class T>
struct Neutral<T*> {
    static T* value() noexcept { return nullptr; }
};

template <>
struct Neutral<void> {
    static void value() noexcept {}
};

// int and wn_bool.
template <>
struct Neutral<int> {
    static int value() noexcept { return -1; }
};

template <>
struct Neutral<std::uint32_t> {
    static std::uint32_t value() noexcept { return std::numeric_limits<std::uint32_t>::max(); }
};

template <>
struct Neutral<std::size_t> {
    static std::size_t value() noexcept { return std::numeric_limits<std::size_t>::max(); }
};

template <>
struct Neutral<float> {
    static float value() noexcept { return std::numeric_limits<float>::quiet_NaN(); }
};

template <>
struct Neutral<double> {
    static double value() noexcept { return std::numeric_limits<double>::quiet_NaN(); }
};

template <>
struct Neutral<wn_vec3> {
    static wn_vec3 value() noexcept { return {0.0f, 0.0f, 0.0f}; }
};

template <>
struct Neutral<wn_mat4x4> {
    static wn_mat4x4 value() noexcept
    {
        return {
            {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
    }
};

template <>
struct Neutral<wn_Pin> {
    static wn_Pin value() noexcept { return {{0.0f, 0.0f}, {{0.0f, 0.0f, 0.0f}, {0u, 0u, 0u}}, 1}; }
};

template <>
struct Neutral<wn_frameRange> {
    static wn_frameRange value() noexcept { return {1, 0}; }
};

template <>
struct Neutral<wn_optional_size_t> {
    static wn_optional_size_t value() noexcept { return {0, 0u}; }
};

template <>
struct Neutral<wn_optional_wn_frame_t> {
    static wn_optional_wn_frame_t value() noexcept { return {0, 0}; }
};

template <>
struct Neutral<wn_Bbox> {
    static wn_Bbox value() noexcept { return {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}; }
};

// The library's "no version".
template <>
struct Neutral<wn_Version> {
    static wn_Version value() noexcept { return {-1, -1, -1}; }
};

// Writes the calling thread's last error; the kind stays until wn_getLastError reads it.
void setLastError(wn_ErrorType kind, std::string_view text) noexcept;
// Writes the text alone and leaves the kind as it is: the reason behind an answer that is no failure.
void setLastErrorText(std::string_view text) noexcept;

// Records the exception in flight as the last error, derived kinds before their bases: the analysis
// file's open-file and missing-data failures before its loading failure, and anything else derived
// from std::exception as kind 1 with its text; an exception of another family is kind 1 without text.
// Call only inside a catch handler.
void recordCurrentException() noexcept;

template <class R>
R handleException() noexcept
{
    recordCurrentException();
    return Neutral<R>::value();
}

// Runs an export's body: its result, or the neutral value of R after recording the failure.
template <class R, class Body>
R guarded(Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return handleException<R>();
    }
}

} // namespace wn::c::detail
