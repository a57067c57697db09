// Axis-aligned 2-D boxes: image regions in whole pixels and viewport rectangles in float pixels.
#pragma once

#include <limits>

namespace wn::math {

// (x0, y0) is the minimum corner and (x1, y1) the maximum corner. With `closed` false the maximum
// corner lies outside the region (width x1 - x0); with `closed` true it lies inside. A box with
// x0 > x1 or y0 > y1 is empty; `none()` is the empty box that every growth starts from.
template <class T, bool closed>
struct AABBox {
    T x0 = std::numeric_limits<T>::max();
    T y0 = std::numeric_limits<T>::max();
    T x1 = std::numeric_limits<T>::lowest();
    T y1 = std::numeric_limits<T>::lowest();

    static constexpr AABBox none() { return {}; }
    constexpr bool isEmpty() const { return x0 > x1 || y0 > y1; }
    bool operator==(AABBox const&) const = default;
};

using AABBoxI = AABBox<int, false>;
using AABBoxF = AABBox<float, true>;

} // namespace wn::math
