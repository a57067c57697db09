// The unsupported-layer warning.
#include "solidwatch/events/UnsupportedLayerWarning.h"

#include "EventStages.h"

#include "ae/Time.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/Item.h"
#include "ae/aegp/Layer.h"
#include "ae/aegp/LayerObject.h"
#include "framework/utils/ViewportWarning.h"
#include "uiStrings/UIStrings.h"
#include "utils/Saturating.h"

namespace solidwatch::events {
namespace {

namespace Warning = uiStrings::UIStrings::SolidWatch::Warning;

// The bit tested in the layer's flags. It is checked before size and transform, so its text wins
// over both.
constexpr std::int32_t adjustmentLayerFlag = 0x200;

} // namespace

// The checks run in a fixed order and the first failure picks the text: flag, then size, then
// transform. A layer that passes all three gets no text.
std::optional<std::string_view> unsupportedLayerText(const LayerPlacement& placement)
{
    if (placement.flags & adjustmentLayerFlag) {
        return Warning::adjustmentLayer;
    }
    if (placement.layerWidth != placement.compWidth || placement.layerHeight != placement.compHeight) {
        return Warning::layerSize;
    }
    // The centre uses integer division. Example: a 1920 by 1080 comp needs both position and
    // anchor point at 960, 540. Since the sizes already match, this is also the layer's centre.
    const std::int32_t cw = placement.compWidth / 2;
    const std::int32_t ch = placement.compHeight / 2;
    const bool centred = utils::toInt32Saturating(placement.position.x()) == cw &&
        utils::toInt32Saturating(placement.position.y()) == ch &&
        utils::toInt32Saturating(placement.anchorPoint.x()) == cw &&
        utils::toInt32Saturating(placement.anchorPoint.y()) == ch;
    // Written as equalities so that NaN differs.
    const bool untransformed = placement.rotation == 0 && placement.scale.x() == 100 && placement.scale.y() == 100;
    // An off-centre placement, any rotation and any scaling all give the same transform text.
    if (!centred || !untransformed) {
        return Warning::layerTransform;
    }
    return std::nullopt;
}

LayerPlacement layerPlacement(framework::effect::PFEffect& effect)
{
    const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
    const utils::Dimensions comp = layer->compositionSize();
    ae::aegp::LayerObject transform(layer->pluginId(), layer->suites(), layer);
    // Transform values are read at the effect's current layer frame, so animated transforms are
    // judged frame by frame.
    const ae::LayerTime time = ae::LayerTime::fromFrame(layer, effect.currentLayerFrame());
    LayerPlacement placement;
    placement.compWidth = comp.width;
    placement.compHeight = comp.height;
    placement.position = transform.position(time);
    placement.anchorPoint = transform.anchorPoint(time);
    placement.scale = transform.scale(time);
    placement.rotation = transform.rotation(time);
    placement.flags = layer->flags();
    // The layer size is taken from the effect's width and height, not from the layer object.
    placement.layerWidth = effect.width();
    placement.layerHeight = effect.height();
    return placement;
}

void drawUnsupportedLayerWarning(framework::effect::PFEffect& effect, PF_EventExtra& event)
{
    // Only draw events allowed in the composition window can draw the warning. The event is marked
    // handled only when a text was drawn.
    if (event.e_type != PF_Event_DRAW || !mayDrawInCompositionWindow(event)) {
        return;
    }
    const std::optional<std::string_view> text = unsupportedLayerText(layerPlacement(effect));
    if (text) {
        utils::drawViewportWaring(effect, *text, event);
        markHandled(event);
    }
}

} // namespace solidwatch::events
