// Stage 3: the running track owns the window; the user stops it from there, and idle events bring
// the composition to the frame the track has reached.
#include "EventStages.h"

#include "solidwatch/components/tracking/TrackingManager.h"

#include "ae/Time.h"
#include "ae/aegp/Comp.h"
#include "ae/aegp/Layer.h"
#include "components/EventContext.h"
#include "log/Logger.h"

namespace solidwatch::events {
namespace {

namespace tracking = components::tracking;

const logging::Logger& logger()
{
    static const logging::Logger instance = logging::Logger::withTag("io.corvane.solidwatch.events");
    return instance;
}

void showProgressFrame(framework::effect::PFEffect& effect, PF_EventExtra& event)
{
    const std::shared_ptr<tracking::ProgressData> progress = tracking::properties(effect).progressData();
    if (!progress) {
        // The instance was copied while its track ran: the copy keeps the context, but the track is
        // another instance's. Left as it is, every idle tick of the copy would fail.
        ::components::eventContext(effect, ::components::EventContext::Companion::DEFAULT());
        logger().warn("The running track of this instance is gone; its composition window is back to the pin tool.");
        return;
    }
    const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
    const ae::LayerFrame shown = layer->currentTime().toLayerFrame(ae::OnNonIntegerFrame::FLOOR);
    if (shown.value == progress->currentFrame) {
        return;
    }
    layer->comp()->setTime(ae::LayerTime::fromFrame(layer, ae::LayerFrame{progress->currentFrame}).toCompTime());
    markHandled(event);
}

} // namespace

void routeRunningTrack(framework::effect::PFEffect& effect, PF_EventExtra& event,
                       ::components::TrackerProvider& provider)
{
    if (::components::eventContext(effect) != tracking::RUNNING_TRACKING_CONTEXT()) {
        return;
    }
    switch (event.e_type) {
    case PF_Event_DO_CLICK:
    case PF_Event_CLOSE_CONTEXT:
    case PF_Event_KEYDOWN:
        tracking::TrackingManager::get().stopTracking(effect);
        break;
    case PF_Event_DRAW:
        if (mayDraw(event)) {
            if (const std::shared_ptr<tracking::ProgressData> progress = tracking::properties(effect).progressData()) {
                drawTrackerModel(effect, event, *progress->tracker, provider, true);
            }
        }
        break;
    case PF_Event_IDLE:
        showProgressFrame(effect, event);
        break;
    default:
        break;
    }
}

} // namespace solidwatch::events
