// The stop hook of a running track.
#include "StopTrackHook.h"

#include "solidwatch/components/tracking/TrackingManager.h"

#include "appkit/AppKit.h"
#include "framework/IdleManager.h"
#include "framework/effect/InsideInstance.h"
#include "framework/InstanceObjects.h"
#include "utils/Dynamic.h"
#include "utils/ObjectHandles.h"

#include <memory>
#include <optional>

namespace solidwatch::components::tracking {
namespace {

using framework::effect::AEGPEffectConstructorArgs;
using framework::effect::BlockFailure;
using framework::effect::PFEffect;
using utils::Dynamic;

// Left press, right press and key press.
constexpr std::uint64_t stopEventsMask = 0x40A;

Dynamic::Map stopperRecord(PFEffect& effect)
{
    static const Dynamic::Primitive key = Dynamic::Primitive::key("TrackerStopper");
    return effect.resetableExtra().getOrPut(key, [] { return Dynamic(Dynamic::Map()); }).toMap();
}

const Dynamic::Primitive& handleKey()
{
    static const Dynamic::Primitive key = Dynamic::Primitive::key("handle");
    return key;
}

// Takes the stored monitor out of the instance's data (storing none) and releases its table entry. A
// monitor of another instance (a duplicate's inherited entry) stays live and stays installed.
std::optional<appkit::MonitorHandle> takeStoredMonitor(PFEffect& effect)
{
    const Dynamic::Map record = stopperRecord(effect);
    const std::optional<Dynamic> stored = record.get(handleKey());
    record.put(handleKey(), std::nullopt);
    if (!stored) {
        return std::nullopt;
    }
    const std::shared_ptr<appkit::MonitorHandle> monitor =
        framework::releaseInstanceObjectHandle<appkit::MonitorHandle>(effect.resetableExtra(),
                                                                      stored->toPrimitive().longValue());
    return monitor ? std::optional<appkit::MonitorHandle>(*monitor) : std::nullopt;
}

// The stop runs in a command of its own on the next tick. While the instance's data is flat (a save
// that has not set it up again yet), it is asked again on the tick after, so it is acted on once the
// instance is back; a gone instance has no track left to stop.
void stopOnTheNextTick(const AEGPEffectConstructorArgs& instance)
{
    framework::idleManager().addOneShot([instance](const utils::Lifetime&) {
        const framework::effect::InstanceState state = framework::effect::insideInstanceUnlessFlat(
            instance, [](PFEffect& effect) { TrackingManager::get().stopTracking(effect); });
        if (state == framework::effect::InstanceState::Flat) {
            stopOnTheNextTick(instance);
        }
    });
}

} // namespace

StopTrackHook setStopTrackHook(const AEGPEffectConstructorArgs& instance)
{
    const std::optional<appkit::MonitorHandle> monitor =
        appkit::addLocalMonitorForEventsMatchingMask(stopEventsMask, [instance](appkit::Event*) -> appkit::Event* {
            // The press goes no further.
            stopOnTheNextTick(instance);
            return nullptr;
        });
    utils::ObjectHandle entry = 0;
    try {
        framework::effect::insideInstance(
            instance,
            [&](PFEffect& effect) {
                takeStoredMonitor(effect);
                if (monitor) {
                    entry = framework::createInstanceObjectHandle(effect.resetableExtra(),
                                                                  std::make_shared<appkit::MonitorHandle>(*monitor));
                    stopperRecord(effect).put(handleKey(), Dynamic::Primitive::ofLong(entry));
                }
            },
            BlockFailure::Raised);
    } catch (...) {
        if (monitor) {
            appkit::removeMonitor(*monitor);
        }
        throw;
    }
    if (!monitor) {
        throw utils::IllegalStateException("Can't install the event monitor that stops tracking.");
    }
    return {*monitor, entry};
}

void removeStopTrackHook(const AEGPEffectConstructorArgs& instance)
{
    framework::effect::insideInstance(
        instance,
        [](PFEffect& effect) {
            if (const std::optional<appkit::MonitorHandle> monitor = takeStoredMonitor(effect)) {
                appkit::removeMonitor(*monitor);
            }
        },
        BlockFailure::Raised);
}

void removeStopTrackHook(const StopTrackHook& hook)
{
    appkit::removeMonitor(hook.monitor);
    utils::releaseObjectHandle(hook.entry);
}

} // namespace solidwatch::components::tracking
