// Refinement between keyframes: a modal run of the core's refinement job inside the control's command,
// behind the host's progress dialog, over the effect's result keyframes.
#include "solidwatch/components/tracking/TrackingManager.h"

#include "AnalysisFileFailure.h"

#include "solidwatch/components/analysis/AnalysisManager.h"
#include "solidwatch/state/SolidWatchManager.h"
#include "solidwatch/state/SolidWatchProvider.h"

#include "components/ResultsManager.h"
#include "components/exports/Exports.h"
#include "components/inputs/PFResultsStorage.h"
#include "corvane/wn/Computation.h"
#include "framework/EffectScheduler.h"
#include "framework/Progress.h"
#include "uiStrings/UIStrings.h"
#include "utils/Attention.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace solidwatch::components::tracking {
namespace {

using framework::effect::PFEffect;
namespace texts = uiStrings::UIStrings::SolidWatch::Toolbar::Tracking;

// The bar shows the current stage's frames; before the core's first report it stands at 0 of 100.
constexpr std::int32_t totalBeforeFirstReport = 100;

std::int32_t dialogCount(const wn_optional_size_t& reported, std::int32_t fallback)
{
    if (!reported.hasValue) {
        return fallback;
    }
    return static_cast<std::int32_t>(
        std::min<std::size_t>(reported.value, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
}

// Resumes the job, once per dialog update, until it leaves RUNNING. A Cancel press asks the core to
// stop, which it does at its next report; any other host answer to the update is raised.
void runModally(corvane::wn::RefineComputation& job, const framework::Progress& dialog)
{
    while (job.state() == corvane::wn::ComputationState::RUNNING) {
        wn_RefineComputation* const core = job.handle().resource();
        const std::int32_t total = dialogCount(wn_RefineComputation_totalStageFrames(core), totalBeforeFirstReport);
        const std::int32_t finished = dialogCount(wn_RefineComputation_finishedStageFrames(core), 0);
        if (dialog.update(finished, total) == framework::Progress::State::Interrupted) {
            job.cancel();
        }
        job.resume();
    }
}

} // namespace

void TrackingManager::refine(PFEffect& effect, bool all) const
{
    try {
        refineUnchecked(effect, all);
    } catch (...) {
        // The edit's lifetime, with the job and the tracker, has ended by now.
        if (isAnalysisFileFailure(std::current_exception())) {
            analysis::AnalysisManager::resetAnalysis(effect);
        }
        throw;
    }
}

void TrackingManager::refineUnchecked(PFEffect& effect, bool all) const
{
    const utils::Frame frame = effect.currentLayerFrame().value;
    const std::optional<path::Path> analysisFile = analysis::AnalysisManager::getAnalysisFileIfNeeded(effect);
    const std::string_view title = all ? texts::refineAllUndo : texts::refineUndo;
    corvane::wn::ComputationState ending = corvane::wn::ComputationState::FAILED;
    // The refined poses go straight into the result keyframes; the edit writes the state back and
    // releases the job and the tracker, whatever the job's ending.
    state::SolidWatchProvider::get()->mutateTracker(
        effect,
        [&](corvane::wn::MutableTracker& tracker) {
            auto& solidWatch = dynamic_cast<corvane::wn::MutableSolidWatch&>(tracker);
            corvane::wn::RefineComputation job =
                all ? solidWatch.refineAllAsync(analysisFile) : solidWatch.refineAsync(frame, analysisFile);
            effect.scheduler().checkIfBusy();
            // Closed when the command ends.
            const framework::Progress dialog(effect.suites(), effect.lifetime(), title, "Cancel");
            runModally(job, dialog);
            ending = job.state();
        },
        std::make_shared<::components::inputs::PFResultsStorage>(effect));
    if (ending != corvane::wn::ComputationState::SUCCESS) {
        return;
    }
    ::components::ResultsManager::get().unbreakRotations(effect);
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        corvane::wn::SolidWatchImpl& tracker = state::SolidWatchManager::useSolidWatch(effect, lifetime);
        ::components::exports::ExportResults::synchronizeExports(::utils::attention, effect, tracker);
    });
}

} // namespace solidwatch::components::tracking
