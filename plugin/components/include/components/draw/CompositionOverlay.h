// The tracked model over the host's windows in custom-UI draw events: the model rendered off screen
// and laid over the window area as one image, the pins of the frame, and the surface-mask brush. Each
// operation owns what it acquires for the span of the call and marks the event handled only when it
// drew; a host or rendering failure propagates and leaves the event unmarked. Host main thread.
#pragma once

#include "ae/InData.h"
#include "components/draw/GeoRenderConfig.h"
#include "components/draw/GeoRenderModel.h"
#include "corvane/wn/Geo.h"
#include "hostsdk/Drawbot.h"
#include "hostsdk/Effect.h"
#include "math/Mat4F.h"
#include "math/Vec.h"

#include <optional>

namespace framework::effect {
class PFEffect;
}

namespace components::draw {

// The model at the current frame over the window area. The GL buffers are refilled when the
// instance's last refill was of another effect id or geometry (sizes and scale included), or in
// another host session. A window area of zero width or height draws nothing.
void drawGeo(const ae::InData& inData, PF_EventExtra& event, framework::effect::PFEffect& effect,
             const GeoRenderConfig& config, GeoRenderModel& model);

// Each pin of the current frame: the residual line to its projected surface point and a filled
// circle; disabled pins are hidden while a pin is dragged.
void drawPins(const ae::InData& inData, PF_EventExtra& event, const GeoRenderConfig& config, GeoRenderModel& model);

// The brush outline around `point` (window pixels) in the composition window only.
void drawBrush(std::optional<math::Vec2F> point, const ae::InData& inData, PF_EventExtra& event,
               const GeoRenderConfig& config);

// The event has a context of one of the four window types, and the model something to draw.
bool shouldRender(const PF_EventExtra& event, GeoRenderModel& model, ::utils::Frame frame);

// `opacity` scaled by the window extent of the model's projected box over the window area's
// diagonal, clamped to 0..1; unchanged when not adaptive.
float evaluateOpacity(bool adaptive, const corvane::wn::Geo& geo, const math::Mat4F& mvp, const ae::InData& inData,
                      const PF_EventExtra& event, float opacity);

// The complement of red, green and blue, opaque.
::utils::RGBA calcBrushColor(const ::utils::RGBA& color);

} // namespace components::draw
