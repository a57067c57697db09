// Whether an instance's stored analysis still describes its layer, and the file handed to tracking.
#include "solidwatch/components/analysis/AnalysisManager.h"

#include "AnalysisInternals.h"

#include "ae/HostErrors.h"
#include "ae/aegp/HostCall.h"
#include "framework/DiskCache.h"

namespace solidwatch::components::analysis {
namespace {

// The input layer is the effect's parameter 0.
constexpr PF_ParamIndex inputLayer = 0;

// Copies word by word; words must hold at least state.state.size() entries.
void copyWords(const State& state, PF_State& words)
{
    for (std::size_t i = 0; i < state.state.size(); ++i) {
        words[i] = state.state[i];
    }
}

} // namespace

State getCurrentLayerState(framework::effect::PFEffect& effect)
{
    // The words are zeroed before the host fills them in.
    PF_State words{};
    // No start and no duration: the layer over its whole time.
    ae::checkPFErr(AE_SUITE_CALL(effect.suites().pfParamUtilsSuite3(), PF_GetCurrentState)(
        effect.inData().effectRef(), inputLayer, nullptr, nullptr, &words));
    State state;
    for (std::size_t i = 0; i < state.state.size(); ++i) {
        state.state[i] = words[i];
    }
    return state;
}

// True only when a record is stored, its file still exists and the host judges the two states
// identical. A missing record or file returns false without asking the host.
bool AnalysisManager::hasActualAnalysisFile(framework::effect::PFEffect& effect)
{
    const std::optional<Analysis> stored = readStoredAnalysis(effect);
    if (!stored || !path::FileSystem::exists(stored->path)) {
        return false;
    }
    // Both states are rebuilt as host words so that the host itself does the comparison, not the
    // plugin.
    PF_State then{};
    copyWords(stored->state, then);
    PF_State now{};
    copyWords(getCurrentLayerState(effect), now);
    A_Boolean identical = 0;
    ae::checkPFErr(AE_SUITE_CALL(effect.suites().pfParamUtilsSuite3(),
                                 PF_AreStatesIdentical)(effect.inData().effectRef(), &then, &now, &identical));
    return identical != 0;
}

std::optional<path::Path> AnalysisManager::getAnalysisFileIfNeeded(framework::effect::Effect& effect)
{
    // With the disk cache disabled no file is handed out, even when a record is stored. This
    // function does not check whether the file exists.
    if (!framework::DiskCache::enabled()) {
        return std::nullopt;
    }
    const std::optional<Analysis> stored = readStoredAnalysis(effect);
    return stored ? std::optional<path::Path>(stored->path) : std::nullopt;
}

} // namespace solidwatch::components::analysis
