// The side panel's toolbar of the rigid tracker effect.
#include "solidwatch/SolidWatchPlugin.h"

#include "solidwatch/components/clean/CleanManager.h"
#include "solidwatch/components/tools/PanelTools.h"
#include "solidwatch/components/tracking/TrackingManager.h"
#include "solidwatch/state/SolidWatchManager.h"
#include "solidwatch/state/SolidWatchProvider.h"

#include "components/KeyframeManager.h"
#include "framework/cep/Toolbar.h"

namespace solidwatch {

// The panel is laid out from one read-only tracker restored from "State" for this command, so
// every group below reads the same state.
void SolidWatchPlugin::cepPanel(framework::CepElement& root, framework::effect::PFEffect& effect)
{
    // One tracker for reading serves every group; it lives until the command ends.
    corvane::wn::SolidWatchImpl& tracker = state::SolidWatchManager::useSolidWatch(effect, effect.lifetime());
    const std::shared_ptr<state::SolidWatchProvider>& provider = state::SolidWatchProvider::get();

    framework::Toolbar toolbar;
    // Groups appear in the order they are laid out: tracking, keyframes at the current layer frame
    // (with the process-wide provider), the centre geometry, the pins by their count, then
    // cleaning.
    components::tracking::TrackingManager::get().layout(toolbar, effect, tracker);
    ::components::KeyframeManager::get().layout(toolbar, tracker.keyframes(), effect.currentLayerFrame().value,
                                                provider);
    framework::group(toolbar, components::CenterGeo::layout(tracker));
    framework::group(toolbar, components::PinManager::layout(tracker.pinsCount()));
    components::clean::CleanManager::get().layout(toolbar, effect, tracker);
    // The toolbar goes under `root` only once every group has been added to it.
    framework::render(root, toolbar);
}

} // namespace solidwatch
