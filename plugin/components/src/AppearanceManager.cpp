// The appearance controls, declared in the order the host shows them.
#include "components/AppearanceManager.h"

#include "framework/effect/PFEffect.h"
#include "params/EffectParameters.h"

#include <string_view>

namespace components {

namespace {

// Not animatable, with no text beside the box.
void checkbox(framework::EcwTopic& topic, const params::ParamId& id, std::string_view name, bool on)
{
    // The builder's view name is turned into a std::string for the props; the value set here is
    // only the default, since the user's checkbox state is read back through the parameter array.
    framework::checkbox(topic, id, [&](framework::EcwCheckbox& element) {
        element.setup([&](framework::EcwCheckboxSetupProps& props) {
            props.name = std::string(name);
            props.timeVarying = false;
            props.defaultValue = on;
        });
    });
}

// Opaque.
void color(framework::EcwTopic& topic, const params::ParamId& id, std::string_view name, double red, double green,
           double blue)
{
    // Components run from 0 to 1, so 0, 1, 0 below gives the wireframe pure green, and 1, 1, 0
    // gives disabled pins yellow.
    framework::colorPicker(topic, id, [&](framework::EcwColorPicker& element) {
        element.setup([&](framework::EcwColorPickerSetupProps& props) {
            props.name = std::string(name);
            props.red = red;
            props.green = green;
            props.blue = blue;
            props.alpha = 1.0;
        });
    });
}

// The valid range is the slider range; two decimals, the builder's default.
void slider(framework::EcwTopic& topic, const params::ParamId& id, std::string_view name, double min, double max,
            double defaultValue)
{
    // Each call below passes a default inside its range: 0.2 in 0..1, 1 in 0.7..5, 3 in 1..15, 0.5
    // in 0..1 and 10 in 1..50.
    framework::slider(topic, id, [&](framework::EcwSlider& element) {
        element.setup([&](framework::EcwSliderSetupProps& props) {
            props.name = std::string(name);
            props.sliderMin = min;
            props.sliderMax = max;
            props.defaultValue = defaultValue;
        });
    });
}

} // namespace

// A function-local static, so it is built once on first call; the language makes that
// initialisation thread-safe.
const AppearanceManager& AppearanceManager::get()
{
    static const AppearanceManager instance;
    return instance;
}

// The topic's own setup comes before its children; starting collapsed keeps the group's controls
// hidden until the user opens it.
void AppearanceManager::layout(framework::EcwTopic& topic) const
{
    const auto& ids = params::AppearanceParameters::get();
    topic.setup([](framework::EcwTopicSetupProps& props) {
        props.name = "Appearance";
        props.startCollapsed = true;
    });
    // The ids are stored with the project; some visible names differ from them.
    checkbox(topic, ids.backfaceCulling, "Backface Culling", true);
    checkbox(topic, ids.litWireframe, "Lit Wireframe", true);
    color(topic, ids.wireframeColor, "Wireframe Color", 0, 1, 0);
    slider(topic, ids.wireframeOpacity, "Wireframe Opacity", 0, 1, 0.2);
    checkbox(topic, ids.adaptiveOpacity, "Adaptive Opacity", true);
    slider(topic, ids.lineWidth, "Line Thickness", 0.7, 5, 1);
    color(topic, ids.enabledPin, "Enabled Pin Color", 1, 0, 0);
    color(topic, ids.disabledPin, "Disabled Pin Color", 1, 1, 0);
    slider(topic, ids.pinsSize, "Pin Size", 1, 15, 3);
    color(topic, ids.residualColor, "Residual Color", 0, 1, 1);
    color(topic, ids.surfaceMaskColor, "Surface Mask Color", 0, 0, 1);
    slider(topic, ids.surfaceMaskOpacity, "Surface Mask Opacity", 0, 1, 0.5);
    // The pick distance for pins in screen pixels, read back by tolerance() below.
    slider(topic, ids.mousePinRadius, "Handle area", 1, 50, 10);
    // The only checkbox that starts off.
    checkbox(topic, ids.renderWireframeAsEffect, "Render wireframe", false);
}

// Reads through the same id that layout() registered the checkbox under.
bool AppearanceManager::backfaceCulling(framework::effect::PFEffect& effect) const
{
    return effect.paramArray().get(params::AppearanceParameters::get().backfaceCulling).toCheckbox()->value();
}

// The slider's value as a double, within 1..50.
double AppearanceManager::tolerance(framework::effect::PFEffect& effect) const
{
    return effect.paramArray().get(params::AppearanceParameters::get().mousePinRadius).toSlider()->value();
}

} // namespace components
