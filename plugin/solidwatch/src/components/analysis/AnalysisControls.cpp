// The analysis controls: their declaration, their state at every Update Params UI, the tasks those
// updates post, and the buttons' actions.
#include "solidwatch/components/analysis/AnalysisManager.h"

#include "solidwatch/components/analysis/AnalysisArbitraryParamHandler.h"
#include "solidwatch/components/analysis/AnalysisUIData.h"

#include "AnalysisInternals.h"

#include "ae/HostErrors.h"
#include "ae/aegp/HostCall.h"
#include "framework/DiskCache.h"
#include "framework/IdleManager.h"
#include "framework/ecw/UpdateUI.h"
#include "framework/effect/InsideInstance.h"
#include "params/SolidWatchParams.h"
#include "uiStrings/UIStrings.h"
#include "utils/Exceptions.h"

#include <memory>
#include <string>

namespace solidwatch::components::analysis {
namespace {

using framework::effect::PFEffect;
using Ids = params::SolidWatchParams::Analysis;

// Rewrites the look of the button at `index` from a copy of its definition.
void updateParamUI(PFEffect& effect, std::int32_t index, PF_ParamDef& copy)
{
    // PF_UpdateParamUI takes the whole edited copy of the definition; checkPFErr raises on any
    // host error code.
    ae::checkPFErr(AE_SUITE_CALL(effect.suites().pfParamUtilsSuite3(), PF_UpdateParamUI)(effect.inData().effectRef(),
                                                                                         index, &copy));
}

} // namespace

void AnalysisManager::declareControls(framework::EcwContainer& container)
{
    const Ids& ids = Ids::get();
    // The record is hidden and not time-varying: one value for the whole instance, none from a new
    // instance's defaults until an analysis sets it.
    framework::arbitrary(container, ids.analysis, std::make_shared<AnalysisArbitraryParamHandler>(),
                         [](framework::EcwArbitrary& record) {
                             record.setup([](framework::EcwSetupProps& props) {
                                 props.visibility = framework::EcwVisibility::INVISIBLE;
                                 props.timeVarying = false;
                             });
                         });
    framework::button(container, ids.analyse, [](framework::EcwButton& button) {
        button.setup([](framework::EcwButtonSetupProps& props) {
            props.label = uiStrings::UIStrings::SolidWatch::Analysis::analyse;
            // Pressing Analyse starts the parallel analysis of this instance.
            props.onChange = [](PFEffect& effect) { analyzeParallel(effect); };
        });
        // While the scheduler analyses, Analyse is hidden. Without the disk cache it is disabled
        // and any running analysis is asked to stop; with it, the idle tasks are posted.
        button.ui([](framework::EcwButtonUIProps& ui, PFEffect& effect) {
            ui.hidden = isSchedulerAnalysing(effect);
            if (framework::DiskCache::enabled()) {
                onUIUpdate(effect);
            } else {
                ui.disabled = true;
                cancel(effect);
            }
        });
    });
    framework::button(container, ids.cancel, [](framework::EcwButton& button) {
        button.setup([](framework::EcwButtonSetupProps& props) {
            props.label = uiStrings::UIStrings::SolidWatch::Analysis::cancel;
            props.onChange = [](PFEffect& effect) { cancel(effect); };
        });
        button.ui([](framework::EcwButtonUIProps& ui, PFEffect& effect) {
            // Cancel is shown only while an analysis runs, and its label then carries the
            // analysis's progress value.
            const auto running = getAnalysisUIData(properties(effect));
            ui.hidden = !running;
            ui.name = running ? uiStrings::UIStrings::SolidWatch::Analysis::progress(running->second.progress.value)
                              : std::string();
            // Both buttons post the tasks, which don't mind running twice.
            if (framework::DiskCache::enabled()) {
                onUIUpdate(effect);
            } else {
                cancel(effect);
            }
        });
    });
}

void AnalysisManager::cancel(PFEffect& effect)
{
    if (const auto running = getAnalysisUIData(properties(effect))) {
        // Only the shared flag is set; the running analysis has to notice it. With nothing running
        // this does nothing.
        running->second.canceled->store(true);
    }
}

bool AnalysisManager::isSchedulerAnalysing(PFEffect& effect)
{
    return getAnalysisUIData(properties(effect)).has_value();
}

void AnalysisManager::resetAnalysis(framework::effect::Effect& effect)
{
    // The record is cleared first, then a one-shot on idle refreshes the buttons; the kept
    // identity lets that task find the instance again outside this command.
    effect.paramArray()
        .get(Ids::get().analysis)
        .toArbitrary<std::optional<Analysis>>()
        ->setPrimitiveDisposableValue(std::nullopt);
    const framework::effect::AEGPEffectConstructorArgs instance = framework::effect::keptIdentity(effect);
    framework::idleManager().addOneShot([instance](const utils::Lifetime&) {
        framework::effect::insideInstance(instance, [](PFEffect& view) { manualUpdateUI(view); });
    });
}

void AnalysisManager::onUIUpdate(PFEffect& effect)
{
    const framework::effect::AEGPEffectConstructorArgs instance = framework::effect::keptIdentity(effect);
    framework::IdleManager& idle = framework::idleManager();
    // The first task refreshes the buttons; the second starts an analysis only for a fresh record.
    idle.addOneShot([instance](const utils::Lifetime&) {
        framework::effect::insideInstance(instance, [](PFEffect& view) { manualUpdateUI(view); });
    });
    idle.addOneShot([instance](const utils::Lifetime&) {
        framework::effect::insideInstance(instance, [](PFEffect& view) {
            const AnalysisProperties analysis = properties(view);
            if (analysis.fresh()) {
                // Freshness is cleared before the analysis starts, so a second copy of this task,
                // posted by the other button's update, finds it stale and does nothing.
                analysis.setFresh(false);
                analyzeParallel(view);
            }
        });
    });
}

void AnalysisManager::manualUpdateUI(PFEffect& effect)
{
    const auto running = getAnalysisUIData(properties(effect));
    const bool analysing = running.has_value();
    // Analyse is disabled while an analysis runs and also when an actual analysis file already
    // exists.
    const bool disabled = analysing || hasActualAnalysisFile(effect);
    const std::string name =
        analysing ? uiStrings::UIStrings::SolidWatch::Analysis::progress(running->second.progress.value) : std::string();

    const Ids& ids = Ids::get();
    const std::int32_t analyseIndex = framework::ecw::hostIndexOf(*effect.ecwParamInfoStorage(), ids.analyse);
    const std::int32_t cancelIndex = framework::ecw::hostIndexOf(*effect.ecwParamInfoStorage(), ids.cancel);
    // The host's definitions are copied, edited and pushed back through PF_UpdateParamUI.
    PF_ParamDef analyse = effect.params().get(analyseIndex);
    PF_ParamDef cancel = effect.params().get(cancelIndex);
    framework::ecw::setUIFlag(analyse, disabled);
    framework::ecw::setName(cancel, name);
    updateParamUI(effect, analyseIndex, analyse);
    updateParamUI(effect, cancelIndex, cancel);

    framework::param::ParamArray& params = effect.paramArray();
    // The streams' hidden states follow: Analyse hidden while analysing, Cancel hidden otherwise.
    params.get(ids.analyse).toStream()->setHidden(analysing);
    params.get(ids.cancel).toStream()->setHidden(!analysing);
}

} // namespace solidwatch::components::analysis
