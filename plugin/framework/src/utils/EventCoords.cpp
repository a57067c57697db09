// Point conversions through the callbacks of a custom-UI event.
#include "framework/utils/EventCoords.h"

#include "ae/HostErrors.h"
#include "ae/NativeScope.h"

#include "utils/Exceptions.h"
#include "utils/Saturating.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace utils {
namespace {

// v × 65536 rounded half away from zero, in double so that every float keeps its exact value; NaN
// gives 0.
PF_Fixed toFixed(float v)
{
    // Example: -0.00001 scales to -0.65536, and subtracting 0.5 and truncating gives -1.
    // Out-of-range results clamp through toInt32Saturating, so 100000.0f, which scales to
    // 6553600000, gives the int32 maximum.
    const double scaled = static_cast<double>(v) * 65536.0;
    return toInt32Saturating(std::trunc(scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5));
}

float fromFixedToFloat(PF_Fixed v)
{
    // The exact inverse for whole fixed values, so 98304 gives 1.5.
    return static_cast<float>(static_cast<double>(v) * (1.0 / 65536.0));
}

template <class Callback>
Callback required(Callback callback, const char* name)
{
    // Fails with the callback's name before any conversion runs, so a record missing one callback
    // makes no host call at all.
    if (!callback) {
        throw NullReferenceException(std::string("The event record has no ") + name + " callback.");
    }
    return callback;
}

// Runs one conversion on a scratch point; `call` gets the point's address and returns the PF code.
template <class Call>
math::Vec2F convert(const math::Vec2F& p, Call&& call)
{
    // The point lives in the NativeScope so the host callback can rewrite it in place; it is read
    // back only after checkPFErr accepts the returned code.
    ae::NativeScope scratch;
    auto* pt = scratch.allocate<PF_FixedPoint>();
    pt->x = toFixed(p.x());
    pt->y = toFixed(p.y());
    ae::checkPFErr(call(pt));
    return {fromFixedToFloat(pt->x), fromFixedToFloat(pt->y)};
}

} // namespace

ScreenCoords mouse(const PF_DoClickEventInfo& click)
{
    return ScreenCoords{{static_cast<float>(click.screen_point.h), static_cast<float>(click.screen_point.v)}};
}

ScreenCoords toScreenCoords(const LayerCoords& point, const ae::InData& inData, const PF_EventExtra& extra)
{
    // Both callbacks are checked before the first conversion. The point then goes from layer to
    // comp space at the input's current time and time scale, and from comp space to the screen
    // frame.
    const auto layerToComp = required(extra.cbs.layer_to_comp, "layer_to_comp");
    const auto sourceToFrame = required(extra.cbs.source_to_frame, "source_to_frame");
    const math::Vec2F comp = convert(point.coords, [&](PF_FixedPoint* pt) {
        return layerToComp(extra.cbs.refcon, extra.contextH, inData.currentTime(),
                           static_cast<A_long>(inData.timeScale()), pt);
    });
    return ScreenCoords{
        convert(comp, [&](PF_FixedPoint* pt) { return sourceToFrame(extra.cbs.refcon, extra.contextH, pt); })};
}

LayerCoords toLayerCoords(const ScreenCoords& point, const ae::InData& inData, const PF_EventExtra& extra)
{
    // The reverse chain: screen frame to source with frame_to_source, then comp to layer at the
    // current time.
    const auto frameToSource = required(extra.cbs.frame_to_source, "frame_to_source");
    const auto compToLayer = required(extra.cbs.comp_to_layer, "comp_to_layer");
    const math::Vec2F comp =
        convert(point.coords, [&](PF_FixedPoint* pt) { return frameToSource(extra.cbs.refcon, extra.contextH, pt); });
    return LayerCoords{convert(comp, [&](PF_FixedPoint* pt) {
        return compToLayer(extra.cbs.refcon, extra.contextH, inData.currentTime(),
                           static_cast<A_long>(inData.timeScale()), pt);
    })};
}

math::Mat4F toScreenCoordsTransformMat(const ae::InData& inData, const PF_EventExtra& extra)
{
    // Maps the layer origin and the two unit points; their differences give the columns. Example:
    // origin (10,20), x (12,20) and y (10,23) give x column (2,0), y column (0,3) and translation
    // (10,20).
    const math::Vec2F o = toScreenCoords(LayerCoords{{0.0f, 0.0f}}, inData, extra).coords;
    const math::Vec2F x = toScreenCoords(LayerCoords{{1.0f, 0.0f}}, inData, extra).coords;
    const math::Vec2F y = toScreenCoords(LayerCoords{{0.0f, 1.0f}}, inData, extra).coords;
    return math::Mat4F::fromColumnMajorArgs(x.x() - o.x(), x.y() - o.y(), 0, 0, //
                                            y.x() - o.x(), y.y() - o.y(), 0, 0, //
                                            0, 0, 1, 0, //
                                            o.x(), o.y(), 0, 1);
}

} // namespace utils
