// The rigid tracker effect keeps no core tracker between host calls: every read builds one from the
// effect's inputs and restores it from the "State" parameter. SolidWatchManager declares that parameter
// and builds the tracker for reading.
#pragma once

#include "corvane/wn/SolidWatch.h"
#include "framework/EcwElements.h"
#include "framework/effect/PFEffect.h"
#include "utils/Lifetime.h"

namespace solidwatch::state {

class SolidWatchManager {
public:
    // Appends "State": invisible, not time-varying.
    static void layout(framework::EcwContainer& container);

    // A tracker restored from the value of "State" in the current command, deleted when `lifetime`
    // ends. Whether the core could read the text is not examined: a text it can't read gives its
    // initial tracker. Reads only; safe on the host's render threads.
    static corvane::wn::SolidWatchImpl& useSolidWatch(framework::effect::PFEffect& effect,
                                                      const utils::Lifetime& lifetime);
};

} // namespace solidwatch::state
