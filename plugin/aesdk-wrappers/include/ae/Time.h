// Host times with their time mode, frame numbers in a layer's or a composition's time base, and the
// conversions between them. A time is a rational `A_Time` (value / scale seconds); frame n starts at
// n × the composition's frame duration. Every conversion asks the host for the frame duration anew.
#pragma once

#include "ae/InData.h"

#include "hostsdk/General.h"
#include "utils/Frame.h"
#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ae {

namespace aegp {
class Layer;
class Comp;
} // namespace aegp

// Rounding of a time that falls between two frames.
enum class OnNonIntegerFrame { CEIL, FLOOR };

// A frame number in a layer's time base.
struct LayerFrame {
    utils::Frame value;

    constexpr int compareTo(LayerFrame other) const { return value.compareTo(other.value); }
    friend constexpr auto operator<=>(LayerFrame, LayerFrame) = default;
    constexpr std::int32_t hashCode() const { return value.hashCode(); }
    // "LayerFrame(value=Frame(frame=12))".
    std::string toString() const { return utils::RecordText("LayerFrame").field("value", value).str(); }
};

// A frame number in a composition's time base.
struct CompFrame {
    utils::Frame value;

    constexpr int compareTo(CompFrame other) const { return value.compareTo(other.value); }
    friend constexpr auto operator<=>(CompFrame, CompFrame) = default;
    constexpr std::int32_t hashCode() const { return value.hashCode(); }
};

// A host time with the mode the host's (time mode, time) argument pairs take.
class Time {
public:
    virtual ~Time() = default;
    virtual AEGP_LTimeMode mode() const = 0;
    virtual A_Time timestamp() const = 0;
};

class CompTime;

// A time in the time base of `layer` (mode 0).
class LayerTime final : public Time {
public:
    LayerTime(std::shared_ptr<aegp::Layer> layer, A_Time timestamp);

    AEGP_LTimeMode mode() const override { return AEGP_LTimeMode_LayerTime; }
    A_Time timestamp() const override { return timestamp_; }
    const std::shared_ptr<aegp::Layer>& layer() const { return layer_; }

    LayerFrame toLayerFrame(OnNonIntegerFrame rounding = OnNonIntegerFrame::FLOOR) const;
    // The host's conversion into the layer's composition.
    CompTime toCompTime() const;
    // The start of `frame`: frame × frame duration, clamped to the 32-bit range.
    static LayerTime fromFrame(std::shared_ptr<aegp::Layer> layer, LayerFrame frame);

private:
    std::shared_ptr<aegp::Layer> layer_;
    A_Time timestamp_;
};

// A time in the time base of `comp` (mode 1).
class CompTime final : public Time {
public:
    CompTime(std::shared_ptr<aegp::Comp> comp, A_Time timestamp);

    AEGP_LTimeMode mode() const override { return AEGP_LTimeMode_CompTime; }
    A_Time timestamp() const override { return timestamp_; }
    const std::shared_ptr<aegp::Comp>& comp() const { return comp_; }

    CompFrame toCompFrame(OnNonIntegerFrame rounding) const;

private:
    std::shared_ptr<aegp::Comp> comp_;
    A_Time timestamp_;
};

// The frame of `time` for a frame duration: time / duration rounded as asked, saturated to 32 bits
// (NaN, from 0 / 0, gives 0). A zero duration gives the largest or smallest frame by the time's sign.
utils::Frame frameOfTime(A_Time time, A_Time frameDuration, OnNonIntegerFrame rounding);

// The frame of the current effect call: current_time / time_step, truncated toward zero. A zero step
// is an arithmetic error.
LayerFrame currentLayerFrame(const InData& inData);

} // namespace ae

template <>
struct std::hash<ae::LayerFrame> : utils::HashCodeHasher {};
template <>
struct std::hash<ae::CompFrame> : utils::HashCodeHasher {};
