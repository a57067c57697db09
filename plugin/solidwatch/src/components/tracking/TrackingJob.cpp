// Tracking to the next keyframe on a job of the instance: the start inside the control's command, the
// job that tracks one frame per idle tick over a core-side copy of the results, and the write-back.
#include "solidwatch/components/tracking/TrackingManager.h"

#include "AnalysisFileFailure.h"
#include "StopTrackHook.h"

#include "solidwatch/components/analysis/AnalysisManager.h"
#include "solidwatch/state/SolidWatchStateArbitraryParamHandler.h"
#include "solidwatch/state/TrackerBuilding.h"

#include "ae/aegp/Script.h"
#include "components/ResultsManager.h"
#include "components/camera/CameraManager.h"
#include "components/exports/Exports.h"
#include "components/inputs/PFResultsStorage.h"
#include "corvane/wn/Computation.h"
#include "corvane/wn/CopiedResultsStorage.h"
#include "corvane/wn/Errors.h"
#include "framework/EffectScheduler.h"
#include "framework/Task.h"
#include "framework/effect/InsideInstance.h"
#include "log/Logger.h"
#include "params/SolidWatchParams.h"

#include <map>
#include <memory>
#include <optional>

namespace solidwatch::components::tracking {
namespace {

using corvane::wn::Direction;
using framework::effect::AEGPEffectConstructorArgs;
using framework::effect::BlockFailure;
using framework::effect::InstanceGoneException;
using framework::effect::PFEffect;

// What the start hands the job.
struct JobInputs {
    AEGPEffectConstructorArgs instance;
    std::shared_ptr<utils::LifetimeDefinition> tracking; // owns the copy, the tracker and the computation
    corvane::wn::SolidWatchImpl* tracker = nullptr;
    utils::ObjectHandle record = 0;
    utils::Frame from;
    Direction direction = Direction::FORWARD;
    std::optional<path::Path> analysisFile;
    bool started = false; // the scheduler ran the job's body
};

const logging::Logger& trackingLogger()
{
    static const logging::Logger logger = logging::Logger::withTag("io.corvane.solidwatch.actions.tracking");
    return logger;
}

// Shows a failure of the job; an analysis-file failure forgets the stored analysis first.
void reportJobFailure(const JobInputs& job, const std::exception_ptr& failure, bool analysisFileFailure)
{
    const TrackingManager& manager = TrackingManager::get();
    if (analysisFileFailure) {
        manager.resetAnalysis(job.instance);
    }
    manager.reportError(job.instance, failure);
}

// The job's end: the record cleared and its handle released, then the copy, the tracker and the
// computation released, also when the instance is gone (the failure is passed on after).
void endJob(const JobInputs& job)
{
    std::exception_ptr failure;
    try {
        framework::effect::insideInstance(
            job.instance, [&job](PFEffect& effect) { properties(effect).endProgressData(job.record); },
            BlockFailure::Raised);
    } catch (const InstanceGoneException&) {
        // Its record went with it.
    } catch (...) {
        failure = std::current_exception();
    }
    // The job made the record: its handle goes also when the instance is gone.
    utils::releaseObjectHandle(job.record);
    job.tracking->terminate();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// A track whose instance is gone (deleted, or its layer or composition) ends quietly: there is nothing
// to write into and nobody to tell.
void noteInstanceGone()
{
    trackingLogger().info("The effect of a running track is gone; the track ends without writing back.");
}

// Logs a failure of a job's ending; a gone instance is only noted.
void logEndingFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const InstanceGoneException&) {
        noteInstanceGone();
    } catch (...) {
        trackingLogger().error(failure);
    }
}

// A job stopped before its first step never runs its body; when the scheduler drops it, this still
// writes the copy back and ends the job, so the record and the core objects never outlive it.
class EndOfNeverStartedJob {
public:
    explicit EndOfNeverStartedJob(std::shared_ptr<JobInputs> job) : job_(std::move(job)) {}
    EndOfNeverStartedJob(const EndOfNeverStartedJob&) = delete;
    EndOfNeverStartedJob& operator=(const EndOfNeverStartedJob&) = delete;
    ~EndOfNeverStartedJob()
    {
        if (job_->started) {
            return;
        }
        try {
            TrackingManager::get().syncTrackResults(framework::idleRequired, *job_->tracker, job_->instance);
        } catch (...) {
            logEndingFailure(std::current_exception());
        }
        try {
            endJob(*job_);
        } catch (...) {
            logEndingFailure(std::current_exception());
        }
    }

private:
    std::shared_ptr<JobInputs> job_;
};

// Leaves the step to a later tick while the instance's data may be flat: the host flattened it (a
// save) and has not set it up again yet, so neither the instance nor its inputs can be reached, and it
// is not gone either.
framework::Task<> untilNotFlat(const AEGPEffectConstructorArgs& instance)
{
    while (framework::effect::instanceState(instance) == framework::effect::InstanceState::Flat) {
        co_await framework::yieldToIdle();
    }
}

framework::Task<> trackUntilEnded(const utils::Lifetime& lifetime, std::shared_ptr<const JobInputs> job)
{
    const TrackingManager& manager = TrackingManager::get();
    lifetime.defer([job] { endJob(*job); });
    // The job keeps the monitor too, so a press is never swallowed after the job, even when the
    // instance is gone and can't be reset.
    auto hook = std::make_shared<std::optional<StopTrackHook>>();
    lifetime.defer([instance = job->instance, hook] {
        const auto removeMonitor = [&] {
            if (*hook) {
                removeStopTrackHook(**hook);
            }
        };
        try {
            TrackingManager::get().resetContext(instance);
        } catch (const InstanceGoneException&) {
            // No context is left to reset.
        } catch (...) {
            removeMonitor();
            throw;
        }
        removeMonitor();
    });
    co_await untilNotFlat(job->instance);
    framework::effect::insideInstance(
        job->instance, [](PFEffect& effect) { ::components::eventContext(effect, RUNNING_TRACKING_CONTEXT()); },
        BlockFailure::Raised);
    *hook = setStopTrackHook(job->instance);

    std::optional<corvane::wn::TrackerComputation> computation;
    try {
        computation.emplace(job->tracker->trackAsync(job->from, job->direction, job->analysisFile));
    } catch (const corvane::wn::CorvaneCException&) {
        reportJobFailure(*job, std::current_exception(), isAnalysisFileFailure(std::current_exception()));
        co_return;
    }

    bool writeBack = true;
    std::exception_ptr unhandled;
    try {
        try {
            while (computation->state() == corvane::wn::ComputationState::RUNNING) {
                computation->resume();
                const wn_optional_wn_frame_t reported =
                    wn_TrackerComputation_currentFrame(computation->handle().resource());
                if (!reported.hasValue) {
                    continue;
                }
                manager.setCurrentFrame(job->instance, utils::Frame{reported.value});
                co_await framework::ensureActive();
                co_await framework::yieldToIdle();
                co_await untilNotFlat(job->instance);
            }
        } catch (const framework::CancellationException&) {
            // The core ends the job at its next report.
            computation->cancel();
            computation->resume();
        } catch (const InstanceGoneException&) {
            throw; // nobody to tell: the write-back finds the instance gone too
        } catch (const corvane::wn::CorvaneCException&) {
            // Results tracked over a failing analysis file are dropped; decided before the report, so a
            // report that fails in turn can't bring them back.
            const std::exception_ptr failure = std::current_exception();
            const bool analysisFileFailure = isAnalysisFileFailure(failure);
            writeBack = !analysisFileFailure;
            reportJobFailure(*job, failure, analysisFileFailure);
        } catch (const std::exception&) {
            // Any other failure of a step, a host error while it looks for the instance among them, is
            // shown as it is; the frames tracked so far are written back.
            reportJobFailure(*job, std::current_exception(), false);
        }
    } catch (...) {
        unhandled = std::current_exception();
    }
    if (writeBack) {
        manager.syncTrackResults(framework::idleRequired, *job->tracker, job->instance);
    }
    if (unhandled) {
        std::rethrow_exception(unhandled);
    }
}

// The job's block. Every step finds the instance by its kept identity, so the track follows it
// wherever it moves on its layer; once it is gone, the track ends at its next step.
framework::Task<> asyncTrackInDirection(const utils::Lifetime& lifetime, std::shared_ptr<const JobInputs> job)
{
    try {
        co_await trackUntilEnded(lifetime, std::move(job));
    } catch (const InstanceGoneException&) {
        noteInstanceGone();
    }
}

} // namespace

void TrackingManager::trackInDirection(PFEffect& effect, Direction direction) const
{
    const framework::EffectScheduler scheduler = effect.scheduler();
    // A refused start builds nothing and leaves the running job's record alone.
    scheduler.checkIfBusy();

    auto job = std::make_shared<JobInputs>(JobInputs{
        framework::effect::keptIdentity(effect), std::make_shared<utils::LifetimeDefinition>(), nullptr, 0,
        effect.currentLayerFrame().value, direction, analysis::AnalysisManager::getAnalysisFileIfNeeded(effect)});
    const utils::Lifetime& tracking = job->tracking->lifetime();
    try {
        // The job's steps run outside commands: the mask is read through the kept instance.
        const state::TrackerInputs inputs = state::makeInputs(effect, job->instance);
        // Every stored result is read here, inside the command; the job works on the copy only.
        const auto copied = std::make_shared<corvane::wn::SolidWatchCopiedResultsStorage>(
            std::make_shared<::components::inputs::PFResultsStorage>(effect), tracking);
        tracking.defer([copied] {}); // the copy's owner lives as long as the tracker over it
        job->tracker = &state::makeTracker(inputs, *copied, tracking);
        job->tracker->deserialize(state::commandState(effect));
        job->record =
            properties(effect).setProgressData(std::make_shared<ProgressData>(ProgressData{job->tracker, job->from}));
        auto neverStarted = std::make_shared<EndOfNeverStartedJob>(job);
        try {
            scheduler.schedule([job, neverStarted](const utils::Lifetime& lifetime) {
                job->started = true;
                return asyncTrackInDirection(lifetime, job);
            });
        } catch (...) {
            job->started = true; // nothing was scheduled: the start cleans up below
            throw;
        }
    } catch (...) {
        if (job->record != 0) {
            properties(effect).endProgressData(job->record);
        }
        job->tracking->terminate();
        throw;
    }
}

void TrackingManager::syncTrackResults(framework::IdleRequired, corvane::wn::SolidWatchImpl& tracker,
                                       const AEGPEffectConstructorArgs& instance) const
{
    std::exception_ptr failure;
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        const std::shared_ptr<framework::effect::AEGPEffect> found =
            framework::effect::requireEffect(instance, lifetime);
        framework::effect::AEGPEffect& effect = *found;
        ae::aegp::undo(effect.hostEffect()->suites(), "Track", [&] {
            try {
                effect.paramArray()
                    .get(params::SolidWatchParams::get().state)
                    .toArbitrary<state::SolidWatchStateArbitraryParamHandler::Value>()
                    ->setPrimitiveDisposableValue(tracker.serialize());
                const std::vector<utils::Frame> frames = tracker.trackframes();
                ::components::ResultsManager::ModelMats models;
                for (const utils::Frame frame : frames) {
                    models.insertOrAssign(frame, tracker.modelMat(frame));
                }
                ::components::ResultsManager::get().setModelMats(effect, models);
                ::components::ResultsManager::get().unbreakRotations(effect);
                const ::components::camera::CameraManager& cameras = ::components::camera::CameraManager::get();
                if (cameras.isZoom(effect) && tracker.trackWithFocalLength()) {
                    const float width = static_cast<float>(effect.width());
                    const float film = cameras.horizontalFilmSize(effect);
                    std::map<utils::Frame, float> focalLengths;
                    for (const utils::Frame frame : frames) {
                        focalLengths[frame] = tracker.focalLength(frame).value / width * film;
                    }
                    cameras.setZoomFocalLengths(effect, focalLengths);
                }
                ::components::exports::ExportResults::synchronizeExports(framework::idleRequired, effect, tracker);
            } catch (...) {
                // The group logs it and is closed; the user is told below instead of results vanishing.
                failure = std::current_exception();
                throw;
            }
        });
    });
    if (failure) {
        reportError(instance, failure);
    }
}

} // namespace solidwatch::components::tracking
