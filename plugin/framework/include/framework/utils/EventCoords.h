// Points of custom-UI events: window points as the host reports the mouse (ScreenCoords), points of
// the effect's layer (LayerCoords) and drawing-surface points of the window (CompCoords), and the
// conversions between layer and window through the callbacks of the event record. The conversions
// may only run inside the host's event call that delivered the record.
#pragma once

#include "ae/InData.h"

#include "hostsdk/Effect.h"
#include "math/Mat4F.h"
#include "math/Vec.h"
#include "utils/HashCode.h"

#include <cstdint>
#include <functional>
#include <string>

namespace utils {

namespace detail {
template <class Tag>
struct Coords {
    math::Vec2F coords;

    friend bool operator==(const Coords&, const Coords&) = default;
    std::int32_t hashCode() const { return coords.hashCode(); }
    std::string toString() const { return std::string(Tag::name) + "(coords=" + coords.toString() + ")"; }
};
struct ScreenTag {
    static constexpr const char* name = "ScreenCoords";
};
struct CompTag {
    static constexpr const char* name = "CompCoords";
};
struct LayerTag {
    static constexpr const char* name = "LayerCoords";
};
} // namespace detail

using ScreenCoords = detail::Coords<detail::ScreenTag>;
using CompCoords = detail::Coords<detail::CompTag>;
using LayerCoords = detail::Coords<detail::LayerTag>;

// The click's screen point as floats.
ScreenCoords mouse(const PF_DoClickEventInfo& click);

// Layer point to window point: layer_to_comp at the in-data's time, then source_to_frame. Points
// cross the host as 16.16 fixed point (halves away from zero; NaN as 0, out-of-range values
// saturated). A failing callback raises its PF error and the next one is not called; an empty
// callback slot is a null-reference error.
ScreenCoords toScreenCoords(const LayerCoords& point, const ae::InData& inData, const PF_EventExtra& extra);
// Window point to layer point: frame_to_source, then comp_to_layer.
LayerCoords toLayerCoords(const ScreenCoords& point, const ae::InData& inData, const PF_EventExtra& extra);
// The affine map from layer to window points as a matrix (column-major), built from the images of
// (0, 0), (1, 0) and (0, 1).
math::Mat4F toScreenCoordsTransformMat(const ae::InData& inData, const PF_EventExtra& extra);

} // namespace utils

template <class Tag>
struct std::hash<utils::detail::Coords<Tag>> : utils::HashCodeHasher {};
