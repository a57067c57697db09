// Helpers the analysis files share: the log and the stored record.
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

// The static value of the analysis record parameter, read under a lifetime that ends before this
// returns.
std::optional<Analysis> readStoredAnalysis(framework::effect::Effect& effect);
void writeStoredAnalysis(framework::effect::Effect& effect, const std::optional<Analysis>& analysis);

} // namespace solidwatch::components::analysis
