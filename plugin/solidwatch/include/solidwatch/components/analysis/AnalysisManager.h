// The clip analysis of an effect instance: the controls "Analyse" and "Cancel", the automatic first
// analysis of a new instance, the run on a worker thread of its own, its progress and cancellation,
// and the analysis record it leaves in the instance.
//
// The manager keeps no state: a run lives in the process-wide map of AnalysisUIData.h, in the
// instances' data and in the analysis record parameter. Everything here runs on the host's main
// thread; the worker reaches the host only through the idle manager's cross-thread evaluations, and
// shares nothing else with the main thread but the run's cancel flag.
#pragma once

#include "solidwatch/components/analysis/Analysis.h"

#include "ae/aegp/Effect.h"
#include "corvane/wn/Precalc.h"
#include "framework/EcwElements.h"
#include "framework/effect/AEGPEffect.h"
#include "framework/effect/Effect.h"
#include "framework/effect/PFEffect.h"
#include "path/Path.h"
#include "utils/Frame.h"
#include "utils/Lifetime.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace solidwatch::components::analysis {

// The host's state of the instance's input layer over its whole time.
State getCurrentLayerState(framework::effect::PFEffect& effect);

class AnalysisManager {
public:
    // What the worker is handed, built on the main thread before it starts.
    struct PrecalcComputationArgs {
        State state; // of the input layer when the run started
        std::int32_t key = 0;
        std::shared_ptr<std::atomic<bool>> canceled; // the run's flag, shared with its map entry
        path::Path filepath;
        std::uint64_t width = 0; // of the instance, in pixels
        std::uint64_t height = 0;
        utils::Frame from; // layer frames, both included
        utils::Frame to;
        ae::aegp::Effect::ID effectID;

        // Equal flags are the same flag object.
        friend bool operator==(const PrecalcComputationArgs&, const PrecalcComputationArgs&) = default;
        std::int32_t hashCode() const;
        // "PrecalcComputationArgs(state=..., key=5, canceled=false, filepath=..., width=640, ...)".
        std::string toString() const;
    };

    // The analysis record parameter (invisible, not time-varying), "Analyse" and "Cancel", in this
    // order.
    static void declareControls(framework::EcwContainer& container);

    // Starts an analysis of the instance's layer on a new worker. A failure while its arguments are
    // built (no disk-cache folder, no computer name, a host error) leaves the instance idle and starts
    // no worker.
    static void analyzeParallel(framework::effect::PFEffect& effect);
    // Asks the instance's running analysis, if any, to stop at its next progress report.
    static void cancel(framework::effect::PFEffect& effect);
    static bool isSchedulerAnalysing(framework::effect::PFEffect& effect);
    // Forgets the stored analysis and refreshes the controls on the next idle tick; a running analysis
    // goes on.
    static void resetAnalysis(framework::effect::Effect& effect);
    // Posts the two control tasks of an Update Params UI: refresh the buttons, then the automatic
    // first analysis of an instance that never had one.
    static void onUIUpdate(framework::effect::PFEffect& effect);
    // Inside a host command: greys "Analyse" out while analysing or while the stored analysis is
    // current, names "Cancel" with the progress, and shows the one button that applies.
    static void manualUpdateUI(framework::effect::PFEffect& effect);
    // Stores the record (none after a cancellation) in every instance registered for the run that is
    // found; answers those whose data is flat (a save that has not set them up again yet), which the
    // run stores it in once they are back.
    static std::vector<framework::effect::AEGPEffectConstructorArgs>
    setAnalysis(std::int32_t key, const std::optional<Analysis>& analysis);

    // Whether a record is stored, its file exists and the layer's state is still the one it was made
    // from.
    static bool hasActualAnalysisFile(framework::effect::PFEffect& effect);
    // The stored record's file while the host's disk cache is on (neither the file nor the state is
    // checked); none otherwise.
    static std::optional<path::Path> getAnalysisFileIfNeeded(framework::effect::Effect& effect);
    // A new file "wn-<n>.precalc" in the host's own disk-cache folder for this host version and
    // computer, made when missing. No disk-cache folder or no computer name raises and makes nothing.
    static path::Path generateNewPrecalcPath();

    // When `lifetime` ends, every run still going is cancelled and its worker joined. The workers wait
    // on idle ticks, so this must run after the idle manager stops answering evaluations: register it
    // before the idle manager is started on the same lifetime (actions run newest first).
    static void joinRunsWhenEnded(const utils::Lifetime& lifetime);
    // The workers started and not yet joined.
    static std::size_t workerCount();

    // The core's analysis as a job calls it; tests replace it (an empty function puts
    // corvane::wn::caclulatePrecalc back). Set it while no run is going on.
    using PrecalcRunner =
        std::function<void(const path::Path& file, std::uint64_t width, std::uint64_t height, utils::Frame from,
                           utils::Frame to, const std::shared_ptr<corvane::wn::PrecalcClient>& client)>;
    static void setPrecalcRunner(PrecalcRunner runner);
};

} // namespace solidwatch::components::analysis
