// The surface-mask tool's modes (off, paint, erase), the brush radius and the two tracker edits of its
// controls.
#include "components/masks/SurfaceMaskManager.h"

#include "ae/OutFlags.h"
#include "components/TrackerProvider.h"

#include "components/EventContext.h"
#include "components/masks/SurfaceMaskProperties.h"

#include "framework/effect/PFEffect.h"
#include "params/EffectParameters.h"
#include "utils/Saturating.h"

namespace components::masks {
namespace {

using Ids = params::SurfaceMaskParameters;

// One flag for each of the four mode buttons; showButtons hides every button whose flag is false.
struct ButtonsShown {
    bool brush, exitBrush, eraser, exitEraser;
};

// Shows or hides the four mode buttons through their streams, in this order, and has the host redraw.
void showButtons(framework::effect::PFEffect& effect, const ButtonsShown& shown)
{
    framework::param::ParamArray& params = effect.paramArray();
    params.get(Ids::BrushButton::get().brush).toStream()->setHidden(!shown.brush);
    params.get(Ids::BrushButton::get().exitBrush).toStream()->setHidden(!shown.exitBrush);
    params.get(Ids::EraserButton::get().eraser).toStream()->setHidden(!shown.eraser);
    params.get(Ids::EraserButton::get().exitEraser).toStream()->setHidden(!shown.exitEraser);
    // ForceRerender has the host draw again with the new visibility.
    effect.outData().addOutFlag(ae::OutFlags::ForceRerender);
}

bool modeActive(framework::effect::PFEffect& effect, PaintMode mode)
{
    // Both checks are needed: paintMode reads ERASE whenever nothing is stored, so without the
    // context check erase mode would count as active while the tool is off.
    return eventContext(effect) == SURFACE_MASK_CONTEXT && surfaceMaskProperties(effect).paintMode() == mode;
}

} // namespace

const SurfaceMaskManager& SurfaceMaskManager::get()
{
    // A function-local static, so every caller shares one manager.
    static const SurfaceMaskManager instance;
    return instance;
}

void SurfaceMaskManager::setupContext(framework::effect::PFEffect& effect) const
{
    eventContext(effect, SURFACE_MASK_CONTEXT);
    // Clearing the mouse position keeps draw from placing the brush at a position left from an
    // earlier session.
    surfaceMaskProperties(effect).setMousePosition(std::nullopt);
}

void SurfaceMaskManager::resetContext(framework::effect::PFEffect& effect) const
{
    eventContext(effect, EventContext::Companion::DEFAULT());
}

void SurfaceMaskManager::onPaintFacesModeActivate(framework::effect::PFEffect& effect) const
{
    setupContext(effect);
    surfaceMaskProperties(effect).setPaintMode(PaintMode::PAINT);
    // Paint mode shows exitBrush and the eraser button, so the user can stop or switch straight to
    // erasing.
    showButtons(effect, {.brush = false, .exitBrush = true, .eraser = true, .exitEraser = false});
}

void SurfaceMaskManager::onEraseFacesModeActivate(framework::effect::PFEffect& effect) const
{
    setupContext(effect);
    surfaceMaskProperties(effect).setPaintMode(PaintMode::ERASE);
    showButtons(effect, {.brush = true, .exitBrush = false, .eraser = false, .exitEraser = true});
}

void SurfaceMaskManager::onDeactivateBrushMode(framework::effect::PFEffect& effect) const
{
    // The stored paint mode stays; the next activation overwrites it.
    resetContext(effect);
    showButtons(effect, {.brush = true, .exitBrush = false, .eraser = true, .exitEraser = false});
}

bool SurfaceMaskManager::isPaintFacesModeActive(framework::effect::PFEffect& effect) const
{
    return modeActive(effect, PaintMode::PAINT);
}

bool SurfaceMaskManager::isEraseFacesModeActive(framework::effect::PFEffect& effect) const
{
    return modeActive(effect, PaintMode::ERASE);
}

std::int32_t SurfaceMaskManager::brushRadius(framework::effect::PFEffect& effect) const
{
    // The slider's double is saturated to int32, so out-of-range values stop at the type's limits.
    return ::utils::toInt32Saturating(effect.paramArray().get(Ids::get().brushRadius).toSlider()->value());
}

void SurfaceMaskManager::clearSurfaceMask(corvane::wn::MutableTracker& tracker)
{
    tracker.clearSurfaceMask();
}

std::function<void(corvane::wn::MutableTracker&)> SurfaceMaskManager::onIgnoreSurfaceMaskChange(framework::effect::PFEffect& effect) const
{
    // The lambda keeps a reference to effect, so it must run while that effect still exists, as it
    // does when the checkbox handler hands it straight to the provider.
    return [&effect](corvane::wn::MutableTracker& tracker) {
        tracker.setIgnoreSurfaceMask(effect.paramArray().get(Ids::get().ignore).toCheckbox()->value());
    };
}

} // namespace components::masks
