// Stage 1: the pin tool owns the window in the default context.
#include "EventStages.h"

#include "components/EventContext.h"
#include "components/StoredToolContext.h"
#include "components/studmark/Studmark.h"
#include "components/studmark/StudmarkProperties.h"

namespace solidwatch::events {
namespace {

// While a pin is dragged the drag's own tracker is drawn, so the pins show where the drag moved them
// before anything is committed.
void draw(framework::effect::PFEffect& effect, PF_EventExtra& event, ::components::TrackerProvider& provider)
{
    const std::shared_ptr<::components::studmark::StudmarkContext> drag =
        ::components::studmark::studmarkProperties(effect).context();
    corvane::wn::Tracker& tracker = drag
        ? ::components::bindToEffect(*drag->trackerContainer, provider, effect, effect.lifetime())
        : provider.useTracker(effect, effect.lifetime());
    drawTrackerModel(effect, event, tracker, provider, true);
}

} // namespace

void routePinTool(framework::effect::PFEffect& effect, PF_EventExtra& event,
                  const std::shared_ptr<::components::TrackerProvider>& provider)
{
    if (::components::eventContext(effect) != ::components::EventContext::Companion::DEFAULT()) {
        return;
    }
    switch (event.e_type) {
    case PF_Event_DRAW:
        if (mayDraw(event)) {
            draw(effect, event, *provider);
        }
        break;
    case PF_Event_DRAG:
        if (::components::studmark::studmarkProperties(effect).context()) {
            if (event.u.do_click.last_time) {
                ::components::studmark::Studmark(provider).trackerStudmarkReleasePin(effect, event);
            } else {
                ::components::studmark::Studmark(provider).trackerStudmarkMovePin(effect, event);
            }
        }
        break;
    case PF_Event_DO_CLICK:
        ::components::studmark::Studmark(provider).onClick(effect, event);
        break;
    default:
        break;
    }
}

} // namespace solidwatch::events
