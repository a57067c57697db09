#include "components/exports/Exports.h"

#include "StreamKeys.h"

#include "framework/effect/PFEffect.h"
#include "params/EffectParameters.h"

namespace components::exports {

void ExportResults::remove(::utils::Attention, framework::effect::PFEffect& effect, ae::LayerFrame from, ae::LayerFrame to)
{
    deleteKeyframes(effect, ExportTrack::streamsToRemove(), from, to);
    effect.select();
    deleteKeyframes(effect, ExportSurfacePoint::streamsToRemove(effect), from, to);
    effect.select();
}

void ExportResults::synchronizeExports(::utils::Attention, framework::effect::PFEffect&, corvane::wn::Tracker& tracker)
{
    // Only a track with geometry moves linked streams. Until the exports exist no stream is linked,
    // so nothing follows even then.
    if (!tracker.hasGeo()) {
        return;
    }
}

void ExportResults::synchronizeExportsInCurrentFrame(::utils::Attention, framework::effect::PFEffect&, corvane::wn::Tracker&) {}

} // namespace components::exports
