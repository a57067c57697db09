// The library objects behind the value handles.
#pragma once

#include "corvane/wn.h"
#include "frame/Handles.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

struct wn_string {
    std::string text;
};

#define WN_C_VECTOR_HANDLE(V, T)                                                                                       \
    struct V {                                                                                                         \
        using value_type = T;                                                                                          \
        std::vector<T> items;                                                                                          \
    }

WN_C_VECTOR_HANDLE(wn_vector_wn_vec3, wn_vec3);
WN_C_VECTOR_HANDLE(wn_vector_size_t, size_t);
WN_C_VECTOR_HANDLE(wn_vector_wn_frame_t, wn_frame_t);
WN_C_VECTOR_HANDLE(wn_vector_wn_bool, wn_bool);
WN_C_VECTOR_HANDLE(wn_vector_wn_ProjectedPin, wn_ProjectedPin);
WN_C_VECTOR_HANDLE(wn_vector_char, char);
WN_C_VECTOR_HANDLE(wn_vector_wn_mat4x4, wn_mat4x4);

// A set and the iterators handed out for it, which live as long as the set. Every change of the
// values moves `generation` on, so an iterator made before it is refused instead of being followed.
struct wn_hash_set_size_t {
    using Values = std::unordered_set<std::size_t>;

    wn_hash_set_size_t() = default;
    explicit wn_hash_set_size_t(Values values) : values(std::move(values)) {}
    ~wn_hash_set_size_t();

    Values values;
    std::uint64_t generation = 0;
    mutable std::vector<std::unique_ptr<wn_hash_set_iterator_size_t>> iterators;
};

struct wn_hash_set_iterator_size_t {
    wn_hash_set_size_t const* set;
    wn_hash_set_size_t::Values::const_iterator position;
    std::uint64_t generation;
};

// 32-bit float, three channels.
struct wn_img3f {
    cv::Mat mat;
};

// 8-bit, one channel.
struct wn_img1b {
    cv::Mat mat;
};

struct wn_mutex {
    std::mutex mutex;
};

namespace wn::c::detail {
WN_C_HANDLE_NAME(wn_string);
WN_C_HANDLE_NAME(wn_vector_wn_vec3);
WN_C_HANDLE_NAME(wn_vector_size_t);
WN_C_HANDLE_NAME(wn_vector_wn_frame_t);
WN_C_HANDLE_NAME(wn_vector_wn_bool);
WN_C_HANDLE_NAME(wn_vector_wn_ProjectedPin);
WN_C_HANDLE_NAME(wn_vector_char);
WN_C_HANDLE_NAME(wn_vector_wn_mat4x4);
WN_C_HANDLE_NAME(wn_hash_set_size_t);
WN_C_HANDLE_NAME(wn_hash_set_iterator_size_t);
WN_C_HANDLE_NAME(wn_img3f);
WN_C_HANDLE_NAME(wn_img1b);
WN_C_HANDLE_NAME(wn_mutex);
} // namespace wn::c::detail
