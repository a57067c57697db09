// One analysis run: its arguments, built on the main thread; the job on its worker, which reaches the
// host only through cross-thread evaluations; the progress it reports and the record it stores.
#include "solidwatch/components/analysis/AnalysisManager.h"

#include "solidwatch/components/analysis/AdaptiveParallelPrefetchingLayerImageLoader.h"
#include "solidwatch/components/analysis/AnalysisUIData.h"
#include "solidwatch/components/analysis/RandomSource.h"

#include "AnalysisInternals.h"
#include "AnalysisWorkers.h"

#include "corvane/wn/Precalc.h"
#include "framework/IdleManager.h"
#include "framework/effect/InsideInstance.h"
#include "framework/param/Values.h"
#include "log/ExceptionText.h"
#include "utils/Exceptions.h"
#include "utils/HashCode.h"
#include "utils/RecordText.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace solidwatch::components::analysis {
namespace {

using Args = AnalysisManager::PrecalcComputationArgs;
using Loader = AdaptiveParallelPrefetchingLayerImageLoader;

// The job's client: frames from the run's loader; progress shown in every instance of the run, unless
// the run was cancelled.
class AdaptiveParallelPrecalcClient final : public corvane::wn::PrecalcClient {
public:
    AdaptiveParallelPrecalcClient(std::shared_ptr<std::atomic<bool>> canceled, std::shared_ptr<Loader> loader,
                                  std::int32_t key)
        : canceled_(std::move(canceled)), loader_(std::move(loader)), key_(key)
    {}

    corvane::wn::Image loadImage(utils::Frame frame) override { return loader_->invoke(frame); }

    // A report that fails (a host error while it looks for the run's instances or shows them the
    // progress) ends the run here, as a cancellation does; the run then fails with it (cutShort).
    Status onProgress(float percent) override
    {
        if (canceled_->load() || cutShort_) {
            return Status::CANCEL;
        }
        const std::int32_t key = key_;
        try {
            framework::idleManager().threadSafeEval([key, percent](const utils::Lifetime&) {
                const std::optional<AnalysisUIData> entry = getAnalysisUIData(key);
                if (!entry) {
                    return;
                }
                putAnalysisUIData(key, entry->withProgress(utils::Percent{percent}));
                for (const auto& instance : entry->effects) {
                    framework::effect::insideInstance(
                        instance, [](framework::effect::PFEffect& view) { AnalysisManager::manualUpdateUI(view); });
                }
            });
        } catch (const framework::IdleManager::ComputationException& failure) {
            cutShort_ = failure.cause();
            return Status::CANCEL;
        } catch (...) {
            cutShort_ = std::current_exception();
            return Status::CANCEL;
        }
        return Status::CONTINUE;
    }

    // The failure of the report that ended the run early, if one did: the file it leaves is incomplete.
    // Only the worker, the one thread the core reports on, touches it.
    const std::exception_ptr& cutShort() const { return cutShort_; }

private:
    std::shared_ptr<std::atomic<bool>> canceled_;
    std::shared_ptr<Loader> loader_;
    std::int32_t key_;
    std::exception_ptr cutShort_;
};

using Identities = std::vector<framework::effect::AEGPEffectConstructorArgs>;

// Runs `visit` inside each of the instances that is found; answers those whose data is flat (a save
// that has not set them up again yet): they are neither found nor gone.
Identities visitUnlessFlat(const Identities& instances, const std::function<void(framework::effect::PFEffect&)>& visit)
{
    Identities flat;
    for (const auto& instance : instances) {
        if (framework::effect::insideInstanceUnlessFlat(instance, visit) == framework::effect::InstanceState::Flat) {
            flat.push_back(instance);
        }
    }
    return flat;
}

// On the worker: runs `firstRound` on the main thread, which visits the run's instances and answers
// those whose data is flat, then visits these again, one round per tick of the main thread, until none
// is left; `done` runs in the evaluation that leaves none.
void untilNoneFlat(const std::function<Identities()>& firstRound,
                   const std::function<void(framework::effect::PFEffect&)>& visit, const std::function<void()>& done)
{
    std::optional<Identities> waiting;
    do {
        waiting = framework::idleManager().threadSafeEval([&](const utils::Lifetime&) {
            Identities still = waiting ? visitUnlessFlat(*waiting, visit) : firstRound();
            if (still.empty()) {
                done();
            }
            return still;
        });
    } while (!waiting->empty());
}

AnalysisManager::PrecalcRunner& replacedRunner()
{
    static AnalysisManager::PrecalcRunner runner;
    return runner;
}

void runPrecalc(const Args& args, const std::shared_ptr<corvane::wn::PrecalcClient>& client)
{
    if (const AnalysisManager::PrecalcRunner& runner = replacedRunner()) {
        runner(args.filepath, args.width, args.height, args.from, args.to, client);
    } else {
        corvane::wn::caclulatePrecalc(args.filepath, args.width, args.height, args.from, args.to, client);
    }
}

// A key that names no entry and no worker yet.
std::int32_t drawFreshKey()
{
    std::int32_t key = drawRandomInt32();
    while (analysisUIData().contains(AnalysisUIDataKey{key}) || AnalysisWorkers::contains(key)) {
        key = drawRandomInt32();
    }
    return key;
}

// The last frame before the rounded-up out point, kept inside the 32-bit range.
utils::Frame lastFrameBefore(utils::Frame end)
{
    return utils::Frame{static_cast<std::int32_t>(
        std::max<std::int64_t>(std::int64_t{end.frame} - 1, std::numeric_limits<std::int32_t>::min()))};
}

Args buildArgs(framework::effect::PFEffect& effect, std::int32_t key, std::shared_ptr<std::atomic<bool>> canceled)
{
    const State state = getCurrentLayerState(effect);
    const path::Path filepath = AnalysisManager::generateNewPrecalcPath();
    const std::shared_ptr<ae::aegp::Layer> layer = effect.layer();
    return Args{state,
                key,
                std::move(canceled),
                filepath,
                static_cast<std::uint64_t>(effect.width()),
                static_cast<std::uint64_t>(effect.height()),
                layer->inPoint().toLayerFrame(ae::OnNonIntegerFrame::FLOOR).value,
                lastFrameBefore(layer->outPoint().toLayerFrame(ae::OnNonIntegerFrame::CEIL).value),
                effect.id()};
}

// Steps 1 to 6 of the job: the core's analysis into the file, then the record stored in the run's
// instances (none after a cancellation); an instance whose data is flat gets it once it is back. The
// loader's images are released however the analysis ends. A run that a failed progress report cut
// short fails with that failure, and its incomplete file is not stored.
void analyseAndStore(const Args& args)
{
    utils::LifetimeDefinition job;
    std::shared_ptr<AdaptiveParallelPrecalcClient> client;
    try {
        auto loader =
            std::make_shared<Loader>(args.effectID.layerID, Loader::defaultTimeBudget, Loader::defaultByteBudget);
        job.lifetime().defer([loader] { loader->cleanUp(); });
        client = std::make_shared<AdaptiveParallelPrecalcClient>(args.canceled, loader, args.key);
        runPrecalc(args, client);
    } catch (...) {
        if (!job.lifetime().isTerminated()) {
            job.terminate();
        }
        throw;
    }
    job.terminate();
    if (client->cutShort()) {
        std::rethrow_exception(client->cutShort());
    }
    const std::optional<Analysis> analysis =
        args.canceled->load() ? std::nullopt : std::optional<Analysis>(Analysis{args.state, args.filepath});
    const std::int32_t key = args.key;
    untilNoneFlat([key, &analysis] { return AnalysisManager::setAnalysis(key, analysis); },
                  [&analysis](framework::effect::PFEffect& view) { writeStoredAnalysis(view, analysis); }, [] {});
}

// Re-raises the failure inside the first registered instance that still exists, so that the host shows
// it as that command's error. While that instance's data is flat, the worker waits for it to be back.
void reportFailure(std::int32_t key, const std::exception_ptr& failure)
{
    bool waiting = true;
    while (waiting) {
        waiting = framework::idleManager().threadSafeEval([key, failure](const utils::Lifetime&) {
            const std::optional<AnalysisUIData> entry = getAnalysisUIData(key);
            if (!entry) {
                return false;
            }
            for (const auto& instance : entry->effects) {
                switch (framework::effect::insideInstanceUnlessFlat(
                    instance, [&failure](framework::effect::PFEffect&) { std::rethrow_exception(failure); })) {
                case framework::effect::InstanceState::Found:
                    return false;
                case framework::effect::InstanceState::Flat:
                    return true;
                case framework::effect::InstanceState::Gone:
                    break;
                }
            }
            return false;
        });
    }
}

// The run is over: every instance that still exists forgets it and shows its controls again, one whose
// data is flat once it is back; then the entry goes.
void cleanUp(std::int32_t key)
{
    const auto forget = [](framework::effect::PFEffect& view) {
        removeAnalysisUIData(properties(view));
        AnalysisManager::manualUpdateUI(view);
    };
    untilNoneFlat(
        [key, &forget] {
            const std::optional<AnalysisUIData> entry = getAnalysisUIData(key);
            return entry ? visitUnlessFlat(entry->effects, forget) : Identities{};
        },
        forget, [key] { analysisUIData().erase(AnalysisUIDataKey{key}); });
}

// The worker's whole job. Nothing leaves it: an ordinary failure is shown to the user through the
// run's first instance, anything else ends the job with one error line; the clean-up runs either way.
void runJob(const Args& args, const std::string& workerName) noexcept
{
    const logging::Logger& logger = analysisLogger();
    const auto logFailure = [&](const char* what, const std::exception_ptr& failure) noexcept {
        try {
            logger.error([&] { return workerName + ": " + what + ": " + logging::exceptionText(failure); });
        } catch (...) {
            // Nothing is left to tell.
        }
    };
    try {
        analyseAndStore(args);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (utils::isOrdinaryFailure(failure)) {
            try {
                reportFailure(args.key, failure);
            } catch (...) {
                logFailure("the analysis failed and the failure could not be shown", failure);
            }
        } else {
            logFailure("the analysis ended on a fatal failure", failure);
        }
    }
    try {
        cleanUp(args.key);
    } catch (...) {
        logFailure("the analysis could not be cleaned up", std::current_exception());
    }
}

} // namespace

std::int32_t AnalysisManager::PrecalcComputationArgs::hashCode() const
{
    std::int32_t h = state.hashCode();
    h = utils::hashStep(h, key);
    h = utils::hashStep(h, static_cast<std::int32_t>(std::hash<const void*>{}(canceled.get())));
    h = utils::hashStep(h, filepath.hashCode());
    h = utils::hashStep(h, utils::longHashCode(static_cast<std::int64_t>(width)));
    h = utils::hashStep(h, utils::longHashCode(static_cast<std::int64_t>(height)));
    h = utils::hashStep(h, from.hashCode());
    h = utils::hashStep(h, to.hashCode());
    return utils::hashStep(h, effectID.hashCode());
}

std::string AnalysisManager::PrecalcComputationArgs::toString() const
{
    return utils::RecordText("PrecalcComputationArgs")
        .field("state", state)
        .field("key", key)
        .field("canceled", canceled && canceled->load())
        .field("filepath", filepath)
        .field("width", width)
        .field("height", height)
        .field("from", from)
        .field("to", to)
        .field("effectID", effectID)
        .str();
}

void AnalysisManager::analyzeParallel(framework::effect::PFEffect& effect)
{
    const framework::effect::AEGPEffectConstructorArgs identity = framework::effect::keptIdentity(effect);
    const std::int32_t key = drawFreshKey();
    auto canceled = std::make_shared<std::atomic<bool>>(false);
    const AnalysisProperties instance = properties(effect);
    setAnalysisUIData(instance, key, AnalysisUIData{canceled, {identity}, utils::Percent{0.0f}});
    // From here on the instance is analysing; a failure before the worker starts makes it idle again.
    try {
        const std::string name = "Corvane Analysis PFEffect@" + framework::param::addressText(&effect);
        Args args = buildArgs(effect, key, canceled);
        AnalysisWorkers::start(key, name, std::move(canceled), [args = std::move(args), name] { runJob(args, name); });
    } catch (...) {
        removeAnalysisUIData(instance);
        throw;
    }
}

std::vector<framework::effect::AEGPEffectConstructorArgs>
AnalysisManager::setAnalysis(std::int32_t key, const std::optional<Analysis>& analysis)
{
    const std::optional<AnalysisUIData> entry = getAnalysisUIData(key);
    if (!entry) {
        return {};
    }
    return visitUnlessFlat(entry->effects,
                           [&analysis](framework::effect::PFEffect& view) { writeStoredAnalysis(view, analysis); });
}

void AnalysisManager::joinRunsWhenEnded(const utils::Lifetime& lifetime)
{
    lifetime.defer([] { AnalysisWorkers::cancelAndJoinAll(); });
}

std::size_t AnalysisManager::workerCount()
{
    return AnalysisWorkers::count();
}

void AnalysisManager::setPrecalcRunner(PrecalcRunner runner)
{
    replacedRunner() = std::move(runner);
}

} // namespace solidwatch::components::analysis
