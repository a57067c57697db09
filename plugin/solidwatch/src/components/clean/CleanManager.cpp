// The clean-up group and its four removals.
#include "solidwatch/components/clean/CleanManager.h"

#include "solidwatch/components/clean/FastRemovingResultsStorage.h"
#include "solidwatch/state/SolidWatchProvider.h"

#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"

#include <functional>
#include <optional>
#include <string>

namespace solidwatch::components::clean {
namespace {

using framework::effect::PFEffect;
namespace texts = uiStrings::UIStrings::SolidWatch::Toolbar::Cleanup;

// One clean-up edit: the tracker built over the fast storage and restored, `operation` applied at the
// current frame (read after the restore), the state, keyframes and scale written back. A failure
// writes nothing back; what the host already deleted stays deleted.
void cleanUp(PFEffect& effect, const std::function<void(corvane::wn::MutableSolidWatch&, utils::Frame)>& operation)
{
    // The storage is given to the mutation so that removals go through it. It is checked again
    // after the operation, so a removal that failed inside it fails the whole edit.
    auto storage = std::make_shared<FastRemovingResultsStorage>(effect);
    state::SolidWatchProvider::get()->mutateTracker(
        effect,
        [&](corvane::wn::MutableTracker& tracker) {
            // A reference dynamic_cast throws std::bad_cast if the tracker is not a
            // MutableSolidWatch. The frame is read inside the callback, so it is taken after the
            // restore.
            operation(dynamic_cast<corvane::wn::MutableSolidWatch&>(tracker), effect.currentLayerFrame().value);
            // Re-raises a failure the storage recorded during the operation, so nothing is written
            // back.
            storage->rethrowRemovalFailure();
        },
        storage);
}

} // namespace

const CleanManager& CleanManager::get()
{
    // Allocated once and never deleted, so the returned reference stays valid for the whole
    // process, even during static destruction.
    static const CleanManager* manager = new CleanManager();
    return *manager;
}

void CleanManager::layout(framework::StyledCepContainer& toolbar, PFEffect& effect,
                          corvane::wn::SolidWatch& tracker) const
{
    const bool hasTrackData = tracker.hasTrackframes();
    // The range is read only when there is track data; without it both side buttons are disabled.
    const std::optional<corvane::wn::TrackframesRange> range =
        hasTrackData ? std::optional(tracker.trackframesRange()) : std::nullopt;
    const utils::Frame frame = effect.currentLayerFrame().value;
    // With track frames 10 to 50: at frame 10 only the right button is enabled, at frame 50 only
    // the left one, and at frame 30 both.
    const bool left = range && range->from < frame;
    const bool right = range && frame < range->to;

    using Click = void (CleanManager::*)(PFEffect&) const;
    const params::SolidWatchParams::Toolbar& ids = params::SolidWatchParams::Toolbar::get();
    framework::group(toolbar, [&](framework::Group& group) {
        // Four buttons in a fixed order. Each tuple gives the id, label, tooltip, enabled flag and
        // the member function that handles the click.
        for (const auto& [id, label, tooltip, enabled, click] :
             {std::tuple{ids.clearAll, texts::clearAll, texts::clearAllTooltip, hasTrackData,
                         Click{&CleanManager::onClearAllClick}},
              std::tuple{ids.clearBetweenKeyframes, texts::clearBetween, texts::clearBetweenTooltip, hasTrackData,
                         Click{&CleanManager::onClearBetweenKeyframesClick}},
              std::tuple{ids.clearOnLeft, texts::clearOnLeft, texts::clearOnLeftTooltip, left,
                         Click{&CleanManager::onClearOnLeftClick}},
              std::tuple{ids.clearOnRight, texts::clearOnRight, texts::clearOnRightTooltip, right,
                         Click{&CleanManager::onClearOnRightClick}}}) {
            // Copies, not the bindings: clang 14 cannot capture a structured binding.
            framework::textButton(group, id, [label = label, tooltip = tooltip, enabled = enabled,
                                              click = click](framework::TextButton& button) {
                button.text = std::string(label);
                button.tooltip = std::string(tooltip);
                // The click finds the manager through get() when it fires instead of capturing a
                // pointer, then calls the member on that one manager.
                button.onClick = [click](PFEffect& clicked) { (CleanManager::get().*click)(clicked); };
                button.enabled = enabled;
            });
        }
    });
}

void CleanManager::onClearAllClick(PFEffect& effect) const
{
    // Only this clearing removes pins; the other three leave them.
    cleanUp(effect, [](corvane::wn::MutableSolidWatch& tracker, utils::Frame) {
        tracker.removeAllTrackAndKeyframes();
        tracker.removePins();
    });
}

void CleanManager::onClearBetweenKeyframesClick(PFEffect& effect) const
{
    // Called with no direction, at the current frame.
    cleanUp(effect, [](corvane::wn::MutableSolidWatch& tracker, utils::Frame frame) { tracker.removeTrack(frame); });
}

void CleanManager::onClearOnLeftClick(PFEffect& effect) const
{
    cleanUp(effect, [](corvane::wn::MutableSolidWatch& tracker, utils::Frame frame) {
        // The left button removes backward from the current frame.
        tracker.removeTrack(frame, corvane::wn::Direction::BACKWARD);
    });
}

void CleanManager::onClearOnRightClick(PFEffect& effect) const
{
    cleanUp(effect, [](corvane::wn::MutableSolidWatch& tracker, utils::Frame frame) {
        // The right button removes forward from the current frame.
        tracker.removeTrack(frame, corvane::wn::Direction::FORWARD);
    });
}

} // namespace solidwatch::components::clean
