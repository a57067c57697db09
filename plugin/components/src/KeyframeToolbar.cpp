// The keyframe group of the panel toolbar and what its three buttons do.
#include "components/KeyframeManager.h"

#include "components/exports/Exports.h"

#include "framework/effect/PFEffect.h"
#include "framework/utils/KeyframeNavigation.h"
#include "params/EffectParameters.h"
#include "uiStrings/UIStrings.h"

#include <algorithm>

namespace components {

// Builds the three buttons from a snapshot. The keyframe list and current frame passed in set the
// enabled and on states now. Each click handler captures only the shared provider, and the target
// manager reads the tracker afresh when the click fires.
void KeyframeManager::layout(framework::StyledCepContainer& toolbar, const std::vector<utils::Frame>& keyframes,
                             utils::Frame currentFrame, std::shared_ptr<TrackerProvider> provider) const
{
    namespace texts = uiStrings::UIStrings::SolidWatch::Toolbar::Keyframes;
    const auto& ids = params::KeyframeParameters::Toolbar::get();
    // Linear search: the toggle starts in its remove state only when the current frame is itself a
    // keyframe.
    const bool onKeyframe = std::find(keyframes.begin(), keyframes.end(), currentFrame) != keyframes.end();
    framework::group(toolbar, [&](framework::Group& group) {
        framework::iconButton(group, ids.gotoPrevKey, [&](framework::IconButton& button) {
            button.icon = framework::Icon::JumpToKeyframeLeft2;
            button.tooltip = std::string(texts::previous);
            // front() is read as the earliest keyframe. With keyframes {10, 40}, the button is
            // enabled at frame 25 and disabled at frame 10 or before.
            button.enabled = !keyframes.empty() && keyframes.front() < currentFrame;
            // The provider shared_ptr is copied into the handler, which keeps it alive after
            // layout returns. The references captured by [&] in the enclosing lambdas belong only
            // to this call.
            button.onClick = [provider](framework::effect::PFEffect& effect) {
                KeyframeManager::get().onGotoPrevKeyClick(*provider, effect);
            };
        });
        // The toggle is built by hand and pushed onto the group's children between the two
        // iconButton calls, which fixes its position as the middle button.
        auto toggle = std::make_unique<framework::ToggleIconButton>(ids.toggleKey);
        toggle->icon = framework::Icon::ToggleKeyframeCreate;
        toggle->onIcon = framework::Icon::ToggleKeyframeRemove;
        toggle->tooltip = std::string(texts::toggle);
        toggle->on = onKeyframe;
        toggle->onClick = [provider](framework::effect::PFEffect& effect) {
            KeyframeManager::get().toggleKeyframe(*provider, effect);
        };
        group.children.push_back(std::move(toggle));
        framework::iconButton(group, ids.gotoNextKey, [&](framework::IconButton& button) {
            button.icon = framework::Icon::JumpToKeyframeRight2;
            button.tooltip = std::string(texts::next);
            // Mirror of the previous button: enabled only while back(), read as the last keyframe,
            // lies after the current frame.
            button.enabled = !keyframes.empty() && currentFrame < keyframes.back();
            button.onClick = [provider](framework::effect::PFEffect& effect) {
                KeyframeManager::get().onGotoNextKeyClick(*provider, effect);
            };
        });
    });
}

void KeyframeManager::onGotoPrevKeyClick(TrackerProvider& provider, framework::effect::PFEffect& effect) const
{
    gotoKeyframe(provider, effect, false);
}

void KeyframeManager::onGotoNextKeyClick(TrackerProvider& provider, framework::effect::PFEffect& effect) const
{
    gotoKeyframe(provider, effect, true);
}

// Reads the keyframes through useTracker and lets switchToNextKeyframe pick the neighbouring
// keyframe in the given direction and move the effect there.
void KeyframeManager::gotoKeyframe(TrackerProvider& provider, framework::effect::PFEffect& effect, bool forward) const
{
    const std::vector<utils::Frame> keyframes =
        provider.useTracker(effect, [](corvane::wn::Tracker& tracker) { return tracker.keyframes(); });
    // The buttons are disabled without keyframes; a click that still arrives has nowhere to go.
    if (keyframes.empty()) {
        return;
    }
    utils::switchToNextKeyframe(effect, forward, keyframes);
}

// Freezes what the tracker shows at frame. It stores the current model matrix as the keyframe and
// fixates the pins. In ZOOM focal-length mode it also records the focal length shown there as that
// frame's zoom focal length.
void KeyframeManager::setKeyframeAsShown(utils::Frame frame, corvane::wn::MutableTracker& tracker)
{
    tracker.setKeyframe(frame, tracker.modelMat(frame));
    tracker.fixatePins(frame);
    if (tracker.focaLengthEstimationMode() == corvane::wn::FocalLengthEstimationMode::ZOOM) {
        tracker.setZoomFocalLength(frame, tracker.focalLength(frame));
    }
}

void KeyframeManager::toggleKeyframe(TrackerProvider& provider, framework::effect::PFEffect& effect) const
{
    // The frame is read once, outside the mutation, so the membership check and the add or remove
    // act on the same frame.
    const utils::Frame frame = effect.currentLayerFrame().value;
    provider.mutateTracker(effect, [&](corvane::wn::MutableTracker& tracker) {
        const std::vector<utils::Frame> keyframes = tracker.keyframes();
        // An existing keyframe is removed and the lambda returns at once. Exports are synchronized
        // only on the adding path.
        if (std::find(keyframes.begin(), keyframes.end(), frame) != keyframes.end()) {
            tracker.removeKeyframe(frame);
            return;
        }
        setKeyframeAsShown(frame, tracker);
        exports::ExportResults::synchronizeExportsInCurrentFrame(::utils::attention, effect, tracker);
    });
}

} // namespace components
