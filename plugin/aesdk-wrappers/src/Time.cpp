// Host times, frames and the conversions between them.
#include "ae/Time.h"

#include "ae/HostErrors.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/Layer.h"

#include "utils/Saturating.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ae {
namespace {

constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

} // namespace

// Counts frames as (time.value / time.scale) / (frameDuration.value / frameDuration.scale),
// rearranged to (time.value * frameDuration.scale) / (time.scale * frameDuration.value) so only
// one division happens. Example: time {3, 10} and frame duration {1, 24} give 72 / 10 = 7.2, so
// FLOOR yields frame 7 and the other mode yields 8. The rounded double is converted with
// saturation, so results past the 32-bit range become the nearest limit.
utils::Frame frameOfTime(A_Time time, A_Time frameDuration, OnNonIntegerFrame rounding)
{
    // Both products are exact in 64 bits: a signed 32-bit value times an unsigned 32-bit scale.
    const std::int64_t numerator = std::int64_t{time.value} * std::int64_t{frameDuration.scale};
    const std::int64_t denominator = std::int64_t{time.scale} * std::int64_t{frameDuration.value};
    // IEEE division: a zero denominator gives an infinity, or NaN for 0 / 0.
    const double frames = static_cast<double>(numerator) / static_cast<double>(denominator);
    const double rounded = rounding == OnNonIntegerFrame::FLOOR ? std::floor(frames) : std::ceil(frames);
    return utils::Frame{utils::toInt32Saturating(rounded)};
}

// Divides the command's current time by its time step with C++ integer division, which truncates
// toward zero: 250 / 100 gives 2, and -250 / 100 gives -2. A zero step throws before the division.
LayerFrame currentLayerFrame(const InData& inData)
{
    const std::int32_t time = inData.currentTime();
    const std::int32_t step = inData.timeStep();
    if (step == 0) {
        throw utils::ArithmeticException("/ by zero");
    }
    // The one quotient that overflows: it keeps the dividend, as the host's own arithmetic does.
    if (step == -1 && time == int32Min) {
        return LayerFrame{utils::Frame{int32Min}};
    }
    return LayerFrame{utils::Frame{time / step}};
}

LayerTime::LayerTime(std::shared_ptr<aegp::Layer> layer, A_Time timestamp)
    : layer_(std::move(layer)), timestamp_(timestamp)
{}

// Uses the frame duration of the layer's composition, so the result counts composition-length
// frames in the layer's own time.
LayerFrame LayerTime::toLayerFrame(OnNonIntegerFrame rounding) const
{
    return LayerFrame{frameOfTime(timestamp_, layer_->comp()->frameDuration(), rounding)};
}

CompTime LayerTime::toCompTime() const
{
    const AEGP_LayerSuite8& suite = layer_->suites().aegpLayerSuite8();
    A_Time result{0, 0};
    const A_Time time = timestamp_;
    checkAErr(AE_SUITE_CALL(suite, AEGP_ConvertLayerToCompTime)(layer_->toHandle(), &time, &result));
    return CompTime(layer_->comp(), result);
}

// Inverse of toLayerFrame. The timestamp is the frame number times the composition's frame
// duration value, kept on the duration's scale, with the 64-bit product clamped to the 32-bit
// range. Example: frame 3 with duration {1001, 30000} gives {3003, 30000}.
LayerTime LayerTime::fromFrame(std::shared_ptr<aegp::Layer> layer, LayerFrame frame)
{
    const A_Time duration = layer->comp()->frameDuration();
    const std::int64_t product = std::int64_t{frame.value.frame} * std::int64_t{duration.value};
    const std::int64_t clamped = std::clamp<std::int64_t>(product, int32Min, int32Max);
    return LayerTime(std::move(layer), A_Time{static_cast<A_long>(clamped), duration.scale});
}

CompTime::CompTime(std::shared_ptr<aegp::Comp> comp, A_Time timestamp) : comp_(std::move(comp)), timestamp_(timestamp)
{}

CompFrame CompTime::toCompFrame(OnNonIntegerFrame rounding) const
{
    return CompFrame{frameOfTime(timestamp_, comp_->frameDuration(), rounding)};
}

} // namespace ae
