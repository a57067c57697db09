// The stages of the composition-window routing and what they share. Each stage checks itself whether
// it applies to the event.
#pragma once

#include "components/TrackerProvider.h"
#include "corvane/wn/SolidWatch.h"
#include "framework/effect/PFEffect.h"
#include "framework/utils/EventRecord.h"
#include "math/Vec.h"

#include "hostsdk/Effect.h"

#include <memory>

namespace solidwatch::events {

using ::utils::inCompositionWindow;
using ::utils::markHandled;
using ::utils::mayDraw;
using ::utils::mayDrawInCompositionWindow;

// The click's point as the tracker takes it: layer pixels with y up, so the layer's top row is y = H.
math::Vec2F clickImagePoint(framework::effect::PFEffect& effect, const PF_EventExtra& event);

// The model of `tracker` drawn over the window, then, when asked, its pins.
void drawTrackerModel(framework::effect::PFEffect& effect, PF_EventExtra& event, corvane::wn::Tracker& tracker,
                      ::components::TrackerProvider& provider, bool withPins);

// Stage 1, context "DEFAULT": the pin tool.
void routePinTool(framework::effect::PFEffect& effect, PF_EventExtra& event,
                  const std::shared_ptr<::components::TrackerProvider>& provider);
// Stage 2, context "SELECT_POINT": the surface-point picker.
void routePointPicker(framework::effect::PFEffect& effect, PF_EventExtra& event, ::components::TrackerProvider& provider);
// Stage 3, context "RUNNING_TRACKING": the running track.
void routeRunningTrack(framework::effect::PFEffect& effect, PF_EventExtra& event, ::components::TrackerProvider& provider);
// Stage 5, idle: "Estimate Focal Length" stays on only at the frame where it was switched on.
void guardFocalLengthEstimation(framework::effect::PFEffect& effect, const PF_EventExtra& event);
// Stage 6, idle: an instance copied from an analysing one shows the run too.
void registerWithRunningAnalysis(framework::effect::PFEffect& effect, PF_EventExtra& event);

} // namespace solidwatch::events
