// The "Surface Mask" controls: the brush and eraser button pairs (one button of each pair shown, by
// the tool's mode), "Clear Mask", the brush radius and "Ignore".
#include "components/masks/SurfaceMaskManager.h"

#include "components/TrackerProvider.h"

#include "params/EffectParameters.h"
#include "uiStrings/UIStrings.h"

namespace components::masks {
namespace {

namespace texts = uiStrings::UIStrings::SurfaceMask;
using Ids = params::SurfaceMaskParameters;

using ModeTest = bool (SurfaceMaskManager::*)(framework::effect::PFEffect&) const;
using ModeHandler = void (SurfaceMaskManager::*)(framework::effect::PFEffect&) const;

// A mode button: its label, its handler, and hidden while `hiddenWhen` answers `hiddenIf`.
void modeButton(framework::EcwContainer& topic, const params::ParamId& id, std::string_view label,
                ModeHandler handler, ModeTest hiddenWhen, bool hiddenIf)
{
    // onChange calls the handler on the shared manager. The ui callback hides the button when the
    // test's result equals hiddenIf, so a pair given the same test and opposite hiddenIf values
    // always shows exactly one of its two buttons.
    framework::button(topic, id, [=](framework::EcwButton& button) {
        button.setup([=](framework::EcwButtonSetupProps& props) {
            props.label = label;
            props.onChange = [handler](framework::effect::PFEffect& effect) {
                (SurfaceMaskManager::get().*handler)(effect);
            };
        });
        button.ui([=](framework::EcwButtonUIProps& props, framework::effect::PFEffect& effect) {
            props.hidden = (SurfaceMaskManager::get().*hiddenWhen)(effect) == hiddenIf;
        });
    });
}

} // namespace

void SurfaceMaskManager::layout(framework::EcwTopic& topic, std::shared_ptr<TrackerProvider> provider) const
{
    topic.setup([](framework::EcwTopicSetupProps& props) { props.name = texts::name; });
    const auto& brush = Ids::BrushButton::get();
    const auto& eraser = Ids::EraserButton::get();
    // Example: while painting, isPaintFacesModeActive is true, so brush is hidden and exitBrush
    // shown; while erasing it is false, so brush shows again. Both exit buttons lead to
    // onDeactivateBrushMode.
    modeButton(topic, brush.brush, texts::Brush::on, &SurfaceMaskManager::onPaintFacesModeActivate,
               &SurfaceMaskManager::isPaintFacesModeActive, true);
    modeButton(topic, brush.exitBrush, texts::Brush::off, &SurfaceMaskManager::onDeactivateBrushMode,
               &SurfaceMaskManager::isPaintFacesModeActive, false);
    modeButton(topic, eraser.eraser, texts::Eraser::on, &SurfaceMaskManager::onEraseFacesModeActivate,
               &SurfaceMaskManager::isEraseFacesModeActive, true);
    modeButton(topic, eraser.exitEraser, texts::Eraser::off, &SurfaceMaskManager::onDeactivateBrushMode,
               &SurfaceMaskManager::isEraseFacesModeActive, false);
    framework::button(topic, Ids::get().clear, [provider](framework::EcwButton& button) {
        button.setup([provider](framework::EcwButtonSetupProps& props) {
            props.label = texts::clear;
            props.timeVarying = false;
            props.onChange = [provider](framework::effect::PFEffect& effect) {
                // Clearing runs through the provider's tracker edit, given the static
                // clearSurfaceMask as the edit.
                provider->mutateTrackerNoBacksync(effect, &SurfaceMaskManager::clearSurfaceMask);
            };
        });
    });
    // The radius range is 5 to 100, both for the slider and for valid values, with integer
    // precision and a default of 10; brushRadius reads it through a saturating conversion.
    framework::slider(topic, Ids::get().brushRadius, [](framework::EcwSlider& slider) {
        slider.setup([](framework::EcwSliderSetupProps& props) {
            props.name = texts::brushRadius;
            props.sliderMin = 5.0;
            props.sliderMax = 100.0;
            props.validMin = 5.0;
            props.validMax = 100.0;
            props.defaultValue = 10.0;
            props.precision = framework::Precision::INTEGER;
            props.timeVarying = false;
        });
    });
    framework::checkbox(topic, Ids::get().ignore, [provider](framework::EcwCheckbox& ignore) {
        ignore.setup([provider](framework::EcwCheckboxSetupProps& props) {
            props.name = texts::ignore;
            props.timeVarying = false;
            props.onChange = [provider](framework::effect::PFEffect& effect) {
                // The edit is built when the box changes; it reads the checkbox when the provider
                // runs it, so it applies the box's new state.
                provider->mutateTrackerNoBacksync(effect, SurfaceMaskManager::get().onIgnoreSurfaceMaskChange(effect));
            };
        });
    });
}

} // namespace components::masks
