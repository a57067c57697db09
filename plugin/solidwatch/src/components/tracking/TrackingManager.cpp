// One-frame tracking, the tracking record and the context operations of a running track.
#include "solidwatch/components/tracking/TrackingManager.h"

#include "AnalysisFileFailure.h"
#include "StopTrackHook.h"

#include "solidwatch/components/analysis/AnalysisManager.h"
#include "solidwatch/state/SolidWatchManager.h"
#include "solidwatch/state/SolidWatchProvider.h"

#include "ae/Time.h"
#include "ae/aegp/ParamStream.h"
#include "components/exports/Exports.h"
#include "components/inputs/PFResultsStorage.h"
#include "corvane/wn/Errors.h"
#include "corvane/wn/PoseMath.h"
#include "framework/InstanceObjects.h"
#include "framework/effect/InsideInstance.h"
#include "framework/utils/KeyframeNavigation.h"
#include "math/Axes.h"
#include "params/EffectParameters.h"
#include "utils/Attention.h"
#include "utils/ObjectHandles.h"

#include <array>

namespace solidwatch::components::tracking {
namespace {

using framework::effect::AEGPEffectConstructorArgs;
using framework::effect::BlockFailure;
using framework::effect::PFEffect;
using utils::Dynamic;

// The key under which the tracking record map is kept in the effect's resetable extra. It is built
// once, on first use.
const Dynamic::Primitive& recordKey()
{
    static const Dynamic::Primitive key = Dynamic::Primitive::key("TrackingManager");
    return key;
}

// The key inside the tracking record whose value is the number of the running track's
// progress-data handle.
const Dynamic::Primitive& progressDataKey()
{
    static const Dynamic::Primitive key = Dynamic::Primitive::key("progressData");
    return key;
}

// The live handle id stored under the key, if any.
std::optional<utils::ObjectHandle> storedHandle(const Dynamic::Map& record)
{
    // A missing entry means no handle is stored. A present entry is read back as a long, the form
    // in which setProgressData writes it.
    const std::optional<Dynamic> value = record.get(progressDataKey());
    if (!value) {
        return std::nullopt;
    }
    return value->toPrimitive().longValue();
}

// Thrown out of the edit when the core tracked nothing, so that the edit writes nothing back.
struct NothingTracked {};

// The rotation of the result streams at `frame`, in world radians.
math::Vec3F worldRotationAt(const std::array<std::shared_ptr<ae::aegp::ParamStream>, 3>& streams,
                            const ae::LayerTime& time)
{
    // The streams are indexed 0, 1 and 2 for X, Y and Z, in the order keepRotationsContinuous
    // builds them. The host angles are converted to world rotations before they are compared.
    return utils::toWorldRotations({streams[0]->getFloat(time), streams[1]->getFloat(time), streams[2]->getFloat(time)});
}

// Rewrites the rotation at `to` as the angles nearest to the rotation at `from`, so a track that
// crosses a full turn continues it instead of jumping back.
void keepRotationsContinuous(PFEffect& effect, utils::Frame from, utils::Frame to)
{
    const params::ResultsParameters& ids = params::ResultsParameters::get();
    const std::array<std::shared_ptr<ae::aegp::ParamStream>, 3> streams{
        effect.paramArray().get(ids.rotationX).toStream(), effect.paramArray().get(ids.rotationY).toStream(),
        effect.paramArray().get(ids.rotationZ).toStream()};
    // Both frames become times on the effect's own layer, so the values are read and written at
    // the same keyframe times.
    const ae::LayerTime previousTime = ae::LayerTime::fromFrame(effect.layer(), ae::LayerFrame{from});
    const ae::LayerTime currentTime = ae::LayerTime::fromFrame(effect.layer(), ae::LayerFrame{to});
    const math::Vec3F previous = worldRotationAt(streams, previousTime);
    const math::Vec3F current = worldRotationAt(streams, currentTime);
    // unbreakRotations chooses, for the rotation at `to`, the angles nearest to the rotation at
    // `from`. Example: a previous value of 3.1 and a current value of -3.1 radians become about
    // 3.18. The result goes back to host angles before it is written, and the value at `from` is
    // never changed.
    const math::Vec3F host = utils::toAERotations(math::unbreakRotations(previous, current));
    streams[0]->setFloat(currentTime, host.x());
    streams[1]->setFloat(currentTime, host.y());
    streams[2]->setFloat(currentTime, host.z());
}

// Whether the instance can be found again now.
bool instanceExists(const AEGPEffectConstructorArgs& instance)
{
    // The effect is looked up under a temporary lifetime, so the check holds nothing after it
    // returns.
    return utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        return framework::effect::getEffect(instance, lifetime).has_value();
    });
}

} // namespace

const ::components::EventContext& RUNNING_TRACKING_CONTEXT()
{
    // setContext installs this context and resetContext replaces it with the default one.
    static const ::components::EventContext context{"RUNNING_TRACKING"};
    return context;
}

std::shared_ptr<ProgressData> Properties::progressData() const
{
    // With no stored handle the result is nullptr, which canStop reads as no running track.
    const std::optional<utils::ObjectHandle> handle = storedHandle(record_);
    return handle ? framework::resolveInstanceObjectHandle<ProgressData>(resetableExtra_, *handle) : nullptr;
}

utils::ObjectHandle Properties::setProgressData(std::shared_ptr<ProgressData> data) const
{
    // Passing null clears the record's entry and returns 0 in place of a handle.
    if (!data) {
        record_.put(progressDataKey(), std::nullopt);
        return 0;
    }
    // The handle is made in the same resetable extra that progressData resolves it from. Its
    // number is then stored in the record.
    const utils::ObjectHandle handle = framework::createInstanceObjectHandle(resetableExtra_, std::move(data));
    record_.put(progressDataKey(), Dynamic::Primitive::ofLong(handle));
    return handle;
}

void Properties::endProgressData(utils::ObjectHandle handle) const
{
    // The entry is cleared only if the record still names this handle, so ending an older track
    // leaves a newer track's entry in place. The handle itself is released in both cases.
    if (storedHandle(record_) == handle) {
        record_.put(progressDataKey(), std::nullopt);
    }
    framework::releaseInstanceObjectHandle<ProgressData>(resetableExtra_, handle);
}

Properties properties(PFEffect& effect)
{
    // getOrPut creates an empty record map the first time. Properties keeps both the record and
    // the extra, so the handles it makes live beside the record.
    const Dynamic::Map resetableExtra = effect.resetableExtra();
    return Properties(resetableExtra.getOrPut(recordKey(), [] { return Dynamic(Dynamic::Map()); }).toMap(),
                      resetableExtra);
}

TrackingManager& TrackingManager::get()
{
    // The manager is allocated once and never deleted, so no destructor runs for it at program
    // exit.
    static TrackingManager* manager = new TrackingManager();
    return *manager;
}

void TrackingManager::trackFrame(PFEffect& effect, corvane::wn::Direction direction) const
{
    try {
        trackFrameUnchecked(effect, direction);
    } catch (...) {
        // Every failure is rethrown unchanged. An analysis-file failure first resets the effect's
        // analysis.
        if (isAnalysisFileFailure(std::current_exception())) {
            analysis::AnalysisManager::resetAnalysis(effect);
        }
        throw;
    }
}

void TrackingManager::trackFrameUnchecked(PFEffect& effect, corvane::wn::Direction direction) const
{
    const utils::Frame from = effect.currentLayerFrame().value;
    const std::optional<path::Path> analysisFile = analysis::AnalysisManager::getAnalysisFileIfNeeded(effect);
    try {
        state::SolidWatchProvider::get()->mutateTracker(
            effect,
            [&](corvane::wn::MutableTracker& tracker) {
                auto& solidWatch = dynamic_cast<corvane::wn::MutableSolidWatch&>(tracker);
                // A false result throws NothingTracked, which the catch below turns into a plain
                // return. This skips the frame step, the rotation fix and the export update.
                if (!solidWatch.trackFrame(from, direction, analysisFile)) {
                    throw NothingTracked{};
                }
            },
            std::make_shared<::components::inputs::PFResultsStorage>(effect));
    } catch (const NothingTracked&) {
        return;
    }
    // Example: from frame 10, FORWARD gives 11 and any other direction gives 9.
    const utils::Frame to{direction == corvane::wn::Direction::FORWARD ? from.frame + 1 : from.frame - 1};
    // The effect moves to the frame just tracked, so the next trackFrame call starts from there.
    utils::switchToFrame(effect, ae::LayerFrame{to});
    keepRotationsContinuous(effect, from, to);
    // The exports follow at the command's own frame, the one tracked from.
    utils::withTemporaryLifetime([&](const utils::Lifetime& lifetime) {
        // The tracker is used only under this temporary lifetime and is released when the lambda
        // returns.
        corvane::wn::SolidWatchImpl& tracker = state::SolidWatchManager::useSolidWatch(effect, lifetime);
        ::components::exports::ExportResults::synchronizeExportsInCurrentFrame(::utils::attention, effect, tracker);
    });
}

void TrackingManager::setCurrentFrame(const AEGPEffectConstructorArgs& instance, utils::Frame frame) const
{
    framework::effect::insideInstance(
        instance,
        [&](PFEffect& effect) {
            const std::shared_ptr<ProgressData> progress = properties(effect).progressData();
            // Setting the frame is allowed only while a progress record resolves. Otherwise the
            // failure is raised out of insideInstance.
            if (!progress) {
                throw utils::IllegalStateException("The effect has no running track.");
            }
            // The frame is written into the shared ProgressData object itself, so every holder of
            // that pointer sees the change.
            progress->currentFrame = frame;
        },
        BlockFailure::Raised);
}

void TrackingManager::setContext(const AEGPEffectConstructorArgs& instance) const
{
    framework::effect::insideInstance(
        instance, [](PFEffect& effect) { ::components::eventContext(effect, RUNNING_TRACKING_CONTEXT()); },
        BlockFailure::Raised);
    // The stop hook is installed after the context is set. resetContext removes it in the same
    // order.
    setStopTrackHook(instance);
}

void TrackingManager::resetContext(const AEGPEffectConstructorArgs& instance) const
{
    framework::effect::insideInstance(
        instance,
        [](PFEffect& effect) { ::components::eventContext(effect, ::components::EventContext::Companion::DEFAULT()); },
        BlockFailure::Raised);
    removeStopTrackHook(instance);
}

void TrackingManager::reportError(const AEGPEffectConstructorArgs& instance, const std::exception_ptr& failure) const
{
    // A vanished instance is reported before any hook is touched.
    if (!instanceExists(instance)) {
        throw framework::effect::InstanceGoneException();
    }
    removeStopTrackHook(instance);
    std::string message;
    try {
        // A failure that is not a std::exception leaves the message empty.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
    }
    // The command's error handling shows the message and logs it; the call itself returns normally.
    if (!framework::effect::insideInstance(instance,
                                           [&](PFEffect&) { throw ReportedAsyncException(message, failure); })) {
        // A false result from insideInstance is treated as the instance having disappeared between
        // the check and the report.
        throw framework::effect::InstanceGoneException();
    }
}

void TrackingManager::resetAnalysis(const AEGPEffectConstructorArgs& instance) const
{
    framework::effect::insideInstance(
        instance, [](PFEffect& effect) { analysis::AnalysisManager::resetAnalysis(effect); }, BlockFailure::Raised);
}

bool TrackingManager::canStop(PFEffect& effect) const
{
    // Stopping is possible exactly while a progress record resolves.
    return properties(effect).progressData() != nullptr;
}

void TrackingManager::stopTracking(PFEffect& effect) const
{
    if (canStop(effect)) {
        // The scheduler's current job is cancelled only when a track is running. Otherwise the
        // call does nothing.
        effect.scheduler().cancelCurrent();
    }
}

} // namespace solidwatch::components::tracking
