// What the tracking results need of the host exports: the hidden streams that linked export layers
// follow, their removal over a frame range, and keeping them in step with the track. The track's
// hidden streams are ExportTrack's, the surface points' ExportSurfacePoint's.
#pragma once

#include "components/TrackerProvider.h"
#include "components/exports/ExportSurfacePoint.h"
#include "components/exports/ExportTrack.h"

#include "ae/Time.h"
#include "corvane/wn/SolidWatch.h"
#include "framework/EcwElements.h"
#include "framework/IdleManager.h"
#include "framework/effect/AEGPEffect.h"
#include "framework/effect/Effect.h"
#include "params/ParamId.h"
#include "utils/Attention.h"

#include <memory>
#include <vector>

namespace framework::effect {
class PFEffect;
}

namespace components::exports {

// Declares the "Export" group and keeps the hidden streams that linked nulls read in step with the
// track. Holds nothing: what it reads and writes lives in the host project. Main thread.
struct ExportResults {
    // The "Export" group, collapsed at first: the track, surface-point and geometry groups in this order.
    static void layout(framework::EcwContainer& container, std::shared_ptr<TrackerProvider> provider);

    // Deletes the keyframes of frames from..to (both included) on the track's streams, selects the
    // effect, then on the surface points' streams, and selects the effect again.
    static void remove(::utils::Attention, framework::effect::PFEffect& effect, ae::LayerFrame from, ae::LayerFrame to);
    // With geometry: clears every hidden stream, one host call per key, and writes it anew over the
    // whole track. Without geometry nothing changes.
    static void synchronizeExports(::utils::Attention, framework::effect::PFEffect& effect,
                                   corvane::wn::Tracker& tracker);
    // The same in host idle time, each group of streams cleared at once through the host's selection
    // and rewritten right after. 2-D values are measured from the top of the layer's own source, as
    // inside a command; a layer that shows no item takes its composition's height.
    static void synchronizeExports(framework::IdleRequired, framework::effect::AEGPEffect& effect,
                                   corvane::wn::Tracker& tracker);
    // Sets one key per hidden stream at the command's current frame (replacing the value of a key
    // already there); other frames keep theirs. A point without a placement there is skipped.
    static void synchronizeExportsInCurrentFrame(::utils::Attention, framework::effect::PFEffect& effect,
                                                 corvane::wn::Tracker& tracker);
};

} // namespace components::exports
