// What the composition-window tools read from a custom-UI event record and answer in it: the window
// the event comes from, whether it may draw, and the "handled" flag.
#pragma once

#include "hostsdk/Effect.h"

namespace utils {

// The event has a context, and the context is the composition window.
inline bool inCompositionWindow(const PF_EventExtra& event)
{
    return event.contextH != nullptr && event.contextH->w_type == PF_Window_COMP;
}

// The host lets the event draw.
inline bool mayDraw(const PF_EventExtra& event)
{
    return !(event.evt_in_flags & PF_EI_DONT_DRAW);
}

inline bool mayDrawInCompositionWindow(const PF_EventExtra& event)
{
    return mayDraw(event) && inCompositionWindow(event);
}

// Tells the host that the event was handled.
inline void markHandled(PF_EventExtra& event)
{
    event.evt_out_flags |= PF_EO_HANDLED_EVENT;
}

} // namespace utils
