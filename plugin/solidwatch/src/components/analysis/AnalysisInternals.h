// Helpers the analysis files share: the log, reaching a kept instance from idle time, and the stored
// record.
#pragma once

#include "solidwatch/components/analysis/Analysis.h"

#include "framework/effect/AEGPEffect.h"
#include "framework/effect/Effect.h"
#include "framework/effect/PFEffect.h"
#include "log/Logger.h"

#include <functional>
#include <optional>

namespace solidwatch::components::analysis {

// Tag "io.corvane.solidwatch.actions.analysis".
const logging::Logger& analysisLogger();

// Main thread, outside commands: finds the instance again on a lifetime of its own and runs `block`
// inside its generic host call, with a view of that call. False, and nothing run, when the instance,
// its layer or its composition is gone. What the block raises is the generic command's failure, which
// the host shows as that command's error.
bool insideInstance(const framework::effect::AEGPEffectConstructorArgs& instance,
                    const std::function<void(framework::effect::PFEffect&)>& block);

// The static value of the analysis record parameter, read under a lifetime that ends before this
// returns.
std::optional<Analysis> readStoredAnalysis(framework::effect::Effect& effect);
void writeStoredAnalysis(framework::effect::Effect& effect, const std::optional<Analysis>& analysis);

} // namespace solidwatch::components::analysis
