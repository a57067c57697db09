#include "components/exports/Exports.h"

#include "StreamKeys.h"

#include "params/EffectParameters.h"

namespace components::exports {

std::vector<params::ParamId> ExportSurfacePoint::streamsToRemove(framework::effect::Effect&)
{
    return {};
}

void ExportResults::remove(framework::effect::Effect& effect, ae::LayerFrame from, ae::LayerFrame to)
{
    deleteKeyframes(effect, ExportTrack::streamsToRemove(), from, to);
    effect.select();
    deleteKeyframes(effect, ExportSurfacePoint::streamsToRemove(effect), from, to);
    effect.select();
}

void ExportResults::synchronizeExports(framework::effect::PFEffect&, corvane::wn::Tracker& tracker)
{
    // Only a track with geometry moves linked streams. Until the exports exist no stream is linked,
    // so nothing follows even then.
    if (!tracker.hasGeo()) {
        return;
    }
}

void ExportResults::synchronizeExportsInCurrentFrame(framework::effect::PFEffect&, corvane::wn::Tracker&) {}

} // namespace components::exports
