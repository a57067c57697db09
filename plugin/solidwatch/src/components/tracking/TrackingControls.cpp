// The tracking and refinement groups of the panel toolbar.
#include "solidwatch/components/tracking/TrackingManager.h"

#include "solidwatch/components/analysis/AnalysisManager.h"

#include "framework/DiskCache.h"
#include "framework/EffectScheduler.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"

#include <string>
#include <vector>

namespace solidwatch::components::tracking {
namespace {

using corvane::wn::Direction;
using framework::effect::PFEffect;
using Ids = params::SolidWatchParams::Toolbar;
namespace texts = uiStrings::UIStrings::SolidWatch::Toolbar::Tracking;

// With the disk cache on, tracking needs the clip's current analysis.
bool analysisAllowsTracking(PFEffect& effect)
{
    // Without the disk cache no analysis file is needed; with it, the clip must have a current
    // analysis file.
    return !framework::DiskCache::enabled() || analysis::AnalysisManager::hasActualAnalysisFile(effect);
}

void addIconButton(framework::Group& group, const params::ParamId& id, framework::Icon icon, std::string_view tooltip,
                   framework::ClickFunction onClick, bool enabled)
{
    framework::iconButton(group, id, [&](framework::IconButton& button) {
        button.icon = icon;
        button.tooltip = std::string(tooltip);
        button.onClick = std::move(onClick);
        button.enabled = enabled;
    });
}

} // namespace

void TrackingManager::layout(framework::StyledCepContainer& toolbar, PFEffect& effect,
                             corvane::wn::SolidWatch& tracker) const
{
    // Busy means the scheduler has a current job; it disables the tracking buttons, while the
    // refinement buttons do not look at it.
    const bool busy = effect.scheduler().currentJobID().has_value();
    const bool tracking = tracker.hasGeo() && !busy && analysisAllowsTracking(effect);
    const std::vector<utils::Frame> keyframes = tracker.keyframes();
    const utils::Frame frame = effect.currentLayerFrame().value;
    // Refinement needs geometry and at least two keyframes, with the current frame between the
    // first and the last inclusive; with keyframes at 10 and 40, frames 10 to 40 enable it and
    // frames 9 and 41 do not, since only the front and back are compared.
    const bool refinement = tracker.hasGeo() && keyframes.size() >= 2 && keyframes.front() <= frame &&
                            frame <= keyframes.back() && analysisAllowsTracking(effect);
    // The stop button's state comes from canStop alone, whatever the tracking flag is.
    const bool stop = canStop(effect);

    // Both factories capture only the direction and look the manager up at click time, so the
    // handlers keep no reference to this layout's effect or tracker.
    const auto trackOne = [](Direction direction) {
        return [direction](PFEffect& clicked) { TrackingManager::get().trackFrame(clicked, direction); };
    };
    const auto trackOn = [](Direction direction) {
        return [direction](PFEffect& clicked) { TrackingManager::get().trackInDirection(clicked, direction); };
    };
    const Ids& ids = Ids::get();
    // The buttons go left to right: one frame back, track back, stop, track forward, one frame
    // forward.
    framework::group(toolbar, [&](framework::Group& group) {
        addIconButton(group, ids.trackFrameBackward, framework::Icon::TrackLeftFrame, texts::trackFrameBackward,
                      trackOne(Direction::BACKWARD), tracking);
        addIconButton(group, ids.trackBackward, framework::Icon::TrackLeft, texts::trackBackward,
                      trackOn(Direction::BACKWARD), tracking);
        // A stale click after the job ended finds no job and changes nothing.
        addIconButton(
            group, ids.trackStop, framework::Icon::Stop, texts::stop,
            [](PFEffect& clicked) { clicked.scheduler().cancelCurrent(); }, stop);
        addIconButton(group, ids.trackForward, framework::Icon::TrackRight, texts::trackForward,
                      trackOn(Direction::FORWARD), tracking);
        addIconButton(group, ids.trackFrameForward, framework::Icon::TrackRightFrame, texts::trackFrameForward,
                      trackOne(Direction::FORWARD), tracking);
    });
    framework::group(toolbar, [&](framework::Group& group) {
        // Both refine buttons are built from one table, whose last field chooses whether all is
        // refined.
        for (const auto& [id, label, tooltip, all] :
             {std::tuple{ids.refine, texts::refine, texts::refineTooltip, false},
              std::tuple{ids.refineAll, texts::refineAll, texts::refineAllTooltip, true}}) {
            // Copies, not the bindings: clang 14 cannot capture a structured binding.
            framework::textButton(group, id,
                                  [&, label = label, tooltip = tooltip, all = all](framework::TextButton& button) {
                button.text = std::string(label);
                button.tooltip = std::string(tooltip);
                // The handler captures only the flag, by value.
                button.onClick = [all](PFEffect& clicked) { TrackingManager::get().refine(clicked, all); };
                // Both refine buttons share the one refinement flag.
                button.enabled = refinement;
            });
        }
    });
}

} // namespace solidwatch::components::tracking
