// The mesh of a geometry that holds a face given by its flat index.
#pragma once

#include <cstddef>

#include "wn/geo/Geo.h"

namespace cn::render::detail {

// The mesh m with cumulativeFacesCount(m) <= flatFace < cumulativeFacesCount(m + 1), found by
// bisection (meshes without faces are passed over). flatFace must be below the face count.
inline std::size_t meshOfFace(wn::geo::Geo const& geo, std::size_t flatFace)
{
    std::size_t lo = 0;
    std::size_t hi = geo.meshesCount();
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (geo.cumulativeFacesCount(mid) <= flatFace)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

} // namespace cn::render::detail
