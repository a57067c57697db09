// What the tracking results need of the host exports: the hidden streams that linked export layers
// follow, their removal over a frame range, and keeping them in step with the track. The track's
// hidden streams are ExportTrack's, the surface points' ExportSurfacePoint's.
#pragma once

#include "components/exports/ExportSurfacePoint.h"
#include "components/exports/ExportTrack.h"

#include "ae/Time.h"
#include "corvane/wn/SolidWatch.h"
#include "framework/effect/Effect.h"
#include "params/ParamId.h"
#include "utils/Attention.h"

#include <vector>

namespace framework::effect {
class PFEffect;
}

namespace components::exports {

struct ExportResults {
    // Deletes the keyframes of frames from..to (both included) on the track's streams, selects the
    // effect, then on the surface points' streams, and selects the effect again.
    static void remove(::utils::Attention, framework::effect::PFEffect& effect, ae::LayerFrame from, ae::LayerFrame to);
    // Rewrites every key of the linked streams from the tracker's whole track.
    static void synchronizeExports(::utils::Attention, framework::effect::PFEffect& effect,
                                   corvane::wn::Tracker& tracker);
    // Rewrites the linked streams at the effect's current frame from the tracker's pose there.
    static void synchronizeExportsInCurrentFrame(::utils::Attention, framework::effect::PFEffect& effect,
                                                 corvane::wn::Tracker& tracker);
};

} // namespace components::exports
