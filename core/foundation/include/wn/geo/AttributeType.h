// How a mesh stores one kind of per-corner attribute (normals or UVs).
#pragma once

#include <cstdint>

namespace wn::geo {

enum class AttributeType : std::int32_t {
    POINT_BASED = 0, // one entry per point, in point order
    FACE_VERTEX_BASED = 1, // one entry per face corner, in the order of the flat index list
    NONE = 2, // no such attribute: the stored list is never read through the faces
};

} // namespace wn::geo
