// The appearance value of an instance and how it is read from the controls.
#include "components/utils/GeoRenderConfig.h"

#include "components/AppearanceManager.h"
#include "components/masks/SurfaceMaskManager.h"
#include "framework/effect/PFEffect.h"
#include "params/EffectParameters.h"
#include "utils/RecordText.h"

namespace components::draw {

// Chains `hashStep` over the same thirteen values that `toString` prints, in the same order.
// Doubles go through `doubleHashCode` and flags through `booleanHashCode`. A value added to one of
// the two methods should be added to the other.
std::int32_t GeoRenderConfig::hashCode() const
{
    std::int32_t h = ::utils::doubleHashCode(wireframeOpacity);
    h = ::utils::hashStep(h, ::utils::booleanHashCode(adaptiveOpacity));
    h = ::utils::hashStep(h, wireframeColor.hashCode());
    h = ::utils::hashStep(h, enabledPinColor.hashCode());
    h = ::utils::hashStep(h, disabledPinColor.hashCode());
    h = ::utils::hashStep(h, residualColor.hashCode());
    h = ::utils::hashStep(h, surfaceMaskColor.hashCode());
    h = ::utils::hashStep(h, ::utils::doubleHashCode(surfaceMaskOpacity));
    h = ::utils::hashStep(h, ::utils::doubleHashCode(lineWidth));
    h = ::utils::hashStep(h, ::utils::doubleHashCode(pinsSize));
    h = ::utils::hashStep(h, ::utils::doubleHashCode(brushRadius));
    h = ::utils::hashStep(h, ::utils::booleanHashCode(backfaceCulling));
    return ::utils::hashStep(h, ::utils::booleanHashCode(litWireframe));
}

std::string GeoRenderConfig::toString() const
{
    // Prints each value under its field name through `RecordText`, in the same order `hashCode`
    // combines them.
    return ::utils::RecordText("GeoRenderConfig")
        .field("wireframeOpacity", wireframeOpacity)
        .field("adaptiveOpacity", adaptiveOpacity)
        .field("wireframeColor", wireframeColor)
        .field("enabledPinColor", enabledPinColor)
        .field("disabledPinColor", disabledPinColor)
        .field("residualColor", residualColor)
        .field("surfaceMaskColor", surfaceMaskColor)
        .field("surfaceMaskOpacity", surfaceMaskOpacity)
        .field("lineWidth", lineWidth)
        .field("pinsSize", pinsSize)
        .field("brushRadius", brushRadius)
        .field("backfaceCulling", backfaceCulling)
        .field("litWireframe", litWireframe)
        .str();
}

} // namespace components::draw

namespace components::utils {

// Builds a config from the instance's current appearance controls. Two values do not come from a
// raw control: the brush radius comes from the surface-mask manager (an integer widened to double)
// and backface culling from the appearance manager, so their rules apply there.
draw::GeoRenderConfig getGeoRenderConfig(framework::effect::PFEffect& effect)
{
    const auto& ids = params::AppearanceParameters::get();
    auto& params = effect.paramArray();
    // The three readers return the control's current value with no time argument, so keyframes on
    // these controls are not evaluated here.
    const auto slider = [&](const params::ParamId& id) { return params.get(id).toSlider()->value(); };
    const auto checked = [&](const params::ParamId& id) { return params.get(id).toCheckbox()->value(); };
    const auto color = [&](const params::ParamId& id) { return params.get(id).toColor()->value(); };
    return draw::GeoRenderConfig{
        .wireframeOpacity = slider(ids.wireframeOpacity),
        .adaptiveOpacity = checked(ids.adaptiveOpacity),
        .wireframeColor = color(ids.wireframeColor),
        .enabledPinColor = color(ids.enabledPin),
        .disabledPinColor = color(ids.disabledPin),
        .residualColor = color(ids.residualColor),
        .surfaceMaskColor = color(ids.surfaceMaskColor),
        .surfaceMaskOpacity = slider(ids.surfaceMaskOpacity),
        .lineWidth = slider(ids.lineWidth),
        .pinsSize = slider(ids.pinsSize),
        .brushRadius = static_cast<double>(masks::SurfaceMaskManager::get().brushRadius(effect)),
        .backfaceCulling = AppearanceManager::get().backfaceCulling(effect),
        .litWireframe = checked(ids.litWireframe),
    };
}

} // namespace components::utils
