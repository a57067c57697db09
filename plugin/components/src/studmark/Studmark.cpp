/*
 * Handles the pin tool's mouse input. A left click picks the pin under the mouse or adds one on
 * the model's surface, then stores a drag context and asks for drag events; a right click removes
 * the pin under the mouse. Drag steps move the pin and solve the pose at the current frame;
 * release springs pins back, fixes them, forces the tracker into the provider and syncs exports.
 * Between events, StudmarkProperties holds the context (pin index, a self-contained tracker
 * container, focal length at click) and the previous mouse point.
 */
#include "components/studmark/Studmark.h"

#include "components/AppearanceManager.h"
#include "components/KeyframeManager.h"
#include "components/StoredToolContext.h"
#include "components/camera/CameraManager.h"
#include "components/draw/DrawGeoData.h"
#include "components/exports/Exports.h"
#include "components/studmark/StudmarkProperties.h"

#include "ae/OutFlags.h"
#include "ae/Version.h"
#include "framework/SequenceData.h"
#include "framework/effect/PFEffect.h"
#include "framework/utils/EventCoords.h"
#include "framework/utils/EventRecord.h"
#include "framework/utils/MacUtils.h"
#include "utils/Exceptions.h"
#include "utils/Lifetime.h"

#include <algorithm>
#include <vector>

namespace components::studmark {
namespace {

using corvane::wn::MutableTracker;
using corvane::wn::Tracker;
using ::utils::markHandled;

// Tracker image points have their y axis pointing up from the layer's bottom row.
math::Vec2F toImagePoint(const ::utils::LayerCoords& point, std::int32_t height)
{
    // Example: layer y 20 on a layer 100 pixels high is image y 80; toLayerPoint turns it back
    // into 20.
    return {point.coords.x(), static_cast<float>(height) - point.coords.y()};
}

::utils::LayerCoords toLayerPoint(const math::Vec2F& imagePoint, std::int32_t height)
{
    return {{imagePoint.x(), static_cast<float>(height) - imagePoint.y()}};
}

math::Vec2F mouseImagePoint(framework::effect::PFEffect& effect, const PF_EventExtra& event)
{
    const ::utils::LayerCoords layer = ::utils::toLayerCoords(::utils::mouse(event.u.do_click), effect.inData(), event);
    return toImagePoint(layer, effect.height());
}

::utils::Frame currentFrame(framework::effect::PFEffect& effect)
{
    return effect.currentLayerFrame().value;
}

std::shared_ptr<StudmarkContext> requireContext(const StudmarkProperties& properties)
{
    std::shared_ptr<StudmarkContext> context = properties.context();
    if (!context) {
        throw ::utils::IllegalStateException("No pin drag is in progress.");
    }
    return context;
}

// Stores the drag and asks the host for drag events.
void startDrag(framework::effect::PFEffect& effect, PF_EventExtra& event, std::shared_ptr<StudmarkContext> context,
               const ::utils::ScreenCoords& mouse)
{
    // Marks the drawing data as dragging; release clears the mark.
    draw::drawGeoData(effect).setDrag(true);
    const StudmarkProperties properties = studmarkProperties(effect);
    // The context now owns the container, so later failures no longer terminate it here.
    properties.setContext(std::move(context));
    properties.setPrevMouseCoords(mouse);
    event.u.do_click.send_drag = ae::toPFBoolean(true);
    markHandled(event);
}

} // namespace

void Studmark::onClick(framework::effect::PFEffect& effect, PF_EventExtra& event) const
{
    // Without geometry the click is ignored and left unhandled.
    if (!provider_->useTracker(effect, [](Tracker& tracker) { return tracker.hasGeo(); })) {
        return;
    }
    if (::utils::Mouse::isLMB()) {
        pickOrAdd(effect, event);
    } else if (::utils::Mouse::isRMB()) {
        // Removal edits the provider's tracker directly, not a self-contained container.
        provider_->mutateTracker(effect, [&](MutableTracker& tracker) { removePin(effect, event, tracker); });
        markHandled(event);
    }
}

void Studmark::pickOrAdd(framework::effect::PFEffect& effect, PF_EventExtra& event) const
{
    const ::utils::ScreenCoords mouse = ::utils::mouse(event.u.do_click);
    // Each left click gets a fresh container, which the drag context keeps until release.
    const std::shared_ptr<TrackerContainer> container = provider_->getSelfContainedTracker(effect);
    // Until the stored context owns it, a failure must not leave the container's core tracker behind.
    try {
        MutableTracker& tracker = bind(*container, effect, effect.lifetime());
        const ::utils::Frame frame = currentFrame(effect);
        const double tolerance = AppearanceManager::get().tolerance(effect);
        std::optional<std::uint64_t> index = getPinIndexByCoords(tracker, frame, effect.inData(), event, tolerance);
        // The focal length at the click is recorded only while it is being estimated, and 0
        // otherwise; release uses it to rebuild the model.
        const float clickFocalLength =
            camera::CameraManager::get().estimateFocalLength(effect) ? tracker.focalLength(frame).value : 0.0f;
        if (index) {
            // An existing pin: its frame becomes a keyframe if needed, and the pin is enabled and
            // fixed at that frame.
            setKeyframeIfNot(frame, tracker);
            tracker.pinEnable(frame, *index, true);
            tracker.fixatePins(frame);
        } else {
            const math::Vec2F point = mouseImagePoint(effect, event);
            // A click off the model's surface drops the container and returns unhandled, with no
            // drag started.
            if (!tracker.getSurfacePoint(frame, point)) {
                container->terminate();
                return;
            }
            setKeyframeIfNot(frame, tracker);
            tracker.addPin(frame, point);
            // The other keyframes keep their poses with the new pin.
            for (const ::utils::Frame keyframe : tracker.keyframes()) {
                tracker.fixatePins(keyframe);
            }
            // The new pin was appended, so it has the last index.
            index = tracker.pinsCount() - 1;
        }
        startDrag(effect, event, std::make_shared<StudmarkContext>(StudmarkContext{*index, container, clickFocalLength}),
                  mouse);
    } catch (...) {
        container->terminate();
        throw;
    }
}

void Studmark::removePin(framework::effect::PFEffect& effect, const PF_EventExtra& event, MutableTracker& tracker)
{
    const double tolerance = AppearanceManager::get().tolerance(effect);
    if (const auto index = getPinIndexByCoords(tracker, currentFrame(effect), effect.inData(), event, tolerance)) {
        tracker.removePin(*index);
    }
}

std::optional<std::uint64_t> Studmark::getPinIndexByCoords(Tracker& tracker, ::utils::Frame frame,
                                                            const ae::InData& inData, const PF_EventExtra& event,
                                                            double tolerance)
{
    const math::Vec2F click = ::utils::mouse(event.u.do_click).coords;
    const std::vector<corvane::wn::ProjectedPin> pins = tracker.pins(frame);
    // The first pin within tolerance in pin order wins, not the nearest. Example: tolerance 5 with
    // pins 4.9 and 1 pixel away picks the first.
    for (std::size_t i = 0; i < pins.size(); ++i) {
        const ::utils::ScreenCoords pin =
            ::utils::toScreenCoords(toLayerPoint(pins[i].imgPos, inData.height()), inData, event);
        // A pin exactly at the tolerance is not picked.
        if (tolerance > static_cast<double>(math::Vec2F::dist(pin.coords, click))) {
            return i;
        }
    }
    return std::nullopt;
}

void Studmark::setKeyframeIfNot(::utils::Frame frame, MutableTracker& tracker)
{
    const std::vector<::utils::Frame> keyframes = tracker.keyframes();
    // Frames that are already keyframes are left alone, so a second click does not reset them.
    if (std::find(keyframes.begin(), keyframes.end(), frame) != keyframes.end()) {
        return;
    }
    KeyframeManager::setKeyframeAsShown(frame, tracker);
}

void Studmark::trackerStudmarkMovePin(framework::effect::PFEffect& effect, PF_EventExtra& event) const
{
    const ::utils::ScreenCoords mouse = ::utils::mouse(event.u.do_click);
    const StudmarkProperties properties = studmarkProperties(effect);
    const std::shared_ptr<StudmarkContext> context = requireContext(properties);
    const ::utils::Frame frame = currentFrame(effect);
    const bool moved = ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& step) {
        // The drag context's container is bound for this step only.
        MutableTracker& tracker = bind(*context->trackerContainer, effect, step);
        const ::utils::ScreenCoords previous = properties.prevMouseCoords();
        properties.setPrevMouseCoords(mouse);
        // Each step is measured from the previous one: sub-pixel jitter never moves the pin.
        if (math::Vec2F::dist(previous.coords, mouse.coords) < 1.0f) {
            return false;
        }
        // The pin goes to the mouse's image point, then the pose at this frame is solved for the
        // current pins, estimating focal length only if the camera manager says so.
        tracker.movePin(frame, context->pinIndex, mouseImagePoint(effect, event));
        tracker.solveForCurrentPins(frame, camera::CameraManager::get().estimateFocalLength(effect));
        return true;
    });
    if (!moved) {
        // A step that did not move the pin leaves the event unhandled and the UI update in place.
        return;
    }
    // The controls show nothing that a step changes; skipping the next pass keeps the drag fluid.
    framework::ecwPluginData(effect.inData())->doNotUpdateUI = true;
    markHandled(event);
}

void Studmark::trackerStudmarkReleasePin(framework::effect::PFEffect& effect, PF_EventExtra& event) const
{
    const StudmarkProperties properties = studmarkProperties(effect);
    const std::shared_ptr<StudmarkContext> context = requireContext(properties);
    const ::utils::Frame frame = currentFrame(effect);
    const camera::CameraManager& cameras = camera::CameraManager::get();
    ::utils::withTemporaryLifetime([&](const ::utils::Lifetime& lifetime) {
        MutableTracker& tracker = bind(*context->trackerContainer, effect, lifetime);
        // The release's own mouse point is not applied: the pin stays where the last step put it.
        tracker.springPinsBack(frame);
        tracker.fixatePins(frame);
        // With a fixed camera whose focal length is estimated, the model is rebuilt from the
        // click's focal length to the current one and exports sync over the whole clip; otherwise
        // only this frame is synced.
        const bool wholeClip = cameras.isFixed(effect) && cameras.estimateFocalLength(effect);
        if (wholeClip) {
            tracker.recalculateModelForNewFocalLength(corvane::wn::PixelFocalLength{context->clickFocalLength},
                                                      tracker.focalLength(frame), false, frame);
        }
        // The provider takes the released tracker before the exports read it.
        provider_->setTrackerForced(effect, tracker);
        if (wholeClip) {
            exports::ExportResults::synchronizeExports(::utils::attention, effect, tracker);
        } else {
            exports::ExportResults::synchronizeExportsInCurrentFrame(::utils::attention, effect, tracker);
        }
    });
    // These run only after the tracker work returns without throwing.
    draw::drawGeoData(effect).setDrag(false);
    properties.setContext(nullptr);
    markHandled(event);
    effect.outData().addOutFlag(ae::OutFlags::RefreshUI);
}

MutableTracker& Studmark::bind(TrackerContainer& container, framework::effect::PFEffect& effect,
                               const ::utils::Lifetime& lifetime) const
{
    // Every bind goes through the same provider the tool was built with.
    return bindToEffect(container, *provider_, effect, lifetime);
}

} // namespace components::studmark
