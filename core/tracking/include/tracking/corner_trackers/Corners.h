// The corner lists that corner trackers trade in: ids with image points, and the same with the
// corner quality and the two measures of the last optical-flow step.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <type_traits>
#include <vector>

#include <glm/vec2.hpp>

#include "wn/math/AABBox.h"
#include "wn/math/FeatureInfo.h"

namespace tracking::corners {

// A region of a frame in pixels: [x0, x1) x [y0, y1).
using Roi = wn::math::AABBox<int, false>;
// A pixel predicate of (row, column): true keeps a corner there.
using Mask = std::function<bool(int, int)>;
using PointList = std::vector<glm::vec2>;

struct Corners {
    std::vector<int> ids;
    std::vector<glm::vec2> points; // x the column, y the row

    std::size_t size() const { return ids.size(); }
};

// Corner i of a CornersAndProperties, by reference.
template <bool isConst>
struct CornerRef {
    template <class T>
    using Ref = std::conditional_t<isConst, T const&, T&>;

    Ref<int> id;
    Ref<glm::vec2> point;
    Ref<float> quality;
    Ref<float> flowError;
    Ref<float> backtrackDistance;
};

struct CornersAndProperties : Corners {
    // Iterates the corners by index, dereferencing to a CornerRef.
    template <bool isConst>
    class Iterator {
    public:
        using Owner = std::conditional_t<isConst, CornersAndProperties const, CornersAndProperties>;
        using value_type = CornerRef<isConst>;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(Owner* owner, std::size_t index) : owner(owner), index(index) {}

        CornerRef<isConst> operator*() const { return (*owner)[index]; }
        Iterator& operator++()
        {
            ++index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++index;
            return before;
        }
        bool operator==(Iterator const& other) const { return owner == other.owner && index == other.index; }

    private:
        Owner* owner = nullptr;
        std::size_t index = 0;
    };

    std::vector<float> qualities;
    std::vector<float> flowErrors; // forward Lucas-Kanade error of the last follow; 0 when detected
    std::vector<float> backtrackDistances; // forward-backward distance of the last follow; 0 when detected

    // Corner i; std::out_of_range past the last corner of any of the five lists.
    CornerRef<false> operator[](std::size_t i);
    CornerRef<true> operator[](std::size_t i) const;

    // The corners whose flag is set, in order; one flag per corner (std::invalid_argument otherwise).
    CornersAndProperties operator[](std::vector<bool> const& keep) const;

    Iterator<false> begin() { return {this, 0}; }
    Iterator<false> end() { return {this, size()}; }
    Iterator<true> begin() const { return {this, 0}; }
    Iterator<true> end() const { return {this, size()}; }
};

namespace detail {

// Reserves room for `count` corners in each of the five lists, keeping their content.
void reserveCorners(CornersAndProperties& corners, std::size_t count);

// Appends the corner of a feature record under the given id: its point, quality, flow error and
// forward-backward distance.
void addCornerData(CornersAndProperties& corners, wn::math::FeatureInfo const& record, int id);

} // namespace detail
} // namespace tracking::corners
