// Read-only views of point lists the core hands over (vertices, normals, lines, triangles). The points
// are read in place and stay valid until the list's lifetime terminates, which deletes the list.
#pragma once

#include "corvane/wn.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <optional>

namespace corvane::wn {

// A list with at least one point.
class NonEmptyVec3List {
public:
    const wn_vec3* data() const { return data_; }
    std::int32_t size() const { return size_; }

private:
    friend class Vec3List;
    NonEmptyVec3List(const wn_vec3* data, std::int32_t size) : data_(data), size_(size) {}

    const wn_vec3* data_;
    std::int32_t size_;
};

class Vec3List {
public:
    // Takes over `vector`, a list a core call returned; it is deleted when `lifetime` terminates, also
    // when reading it fails here.
    Vec3List(wn_vector_wn_vec3* vector, const utils::Lifetime& lifetime);

    wn_vector_wn_vec3* impl() const { return impl_; }
    std::int32_t size() const { return size_; }
    // The first of `size` consecutive points; null when the core has none.
    const wn_vec3* data() const { return data_; }

    // The same points when there is at least one; a missing data pointer is then a null-reference
    // error.
    std::optional<NonEmptyVec3List> asNonEmpty() const;

private:
    wn_vector_wn_vec3* impl_;
    std::int32_t size_ = 0;
    const wn_vec3* data_ = nullptr;
};

} // namespace corvane::wn
