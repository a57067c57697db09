// A viewport tool's gesture in progress, kept in the tool's record between host commands: the record
// holds the number of an object handle of the instance, the live object stays in the process. Each
// gesture object owns the tracker container its gesture works on (`trackerContainer`). Main thread.
#pragma once

#include "components/TrackerProvider.h"

#include "framework/InstanceObjects.h"

#include "utils/Dynamic.h"
#include "utils/ObjectHandles.h"

#include <concepts>
#include <memory>
#include <optional>

namespace framework::effect {
class PFEffect;
}

namespace components {

// The container's tracker bound, until `lifetime` ends, to the effect's inputs of this command: the
// provider's geometry, the camera, the layer's images, the 2-D mask and the results storage.
corvane::wn::MutableTracker& bindToEffect(TrackerContainer& container, TrackerProvider& provider,
                                          framework::effect::PFEffect& effect, const ::utils::Lifetime& lifetime);

template <class Context>
concept ToolContext = requires(Context& context) {
    { context.trackerContainer } -> std::convertible_to<std::shared_ptr<TrackerContainer>>;
};

// The handle stored under `key`; none for an absent key or a stored null.
std::optional<::utils::ObjectHandle> storedContextHandle(const ::utils::Dynamic::Map& record,
                                                         const ::utils::Dynamic& key);
// The Warning line of a stored handle that names no gesture of this instance.
void warnOfDeadContext(::utils::ObjectHandle handle);

// The live gesture the handle stored under `key` of `record` (a map inside the instance's
// `resetableExtra`) names, when this instance made it. Null when none is stored; null with a Warning
// line when the handle is no longer live or is another instance's: the number came with copied
// instance data (a duplicated effect), whose source has ended the gesture or still owns it.
template <ToolContext Context>
std::shared_ptr<Context> storedContext(const ::utils::Dynamic::Map& resetableExtra, const ::utils::Dynamic::Map& record,
                                       const ::utils::Dynamic& key)
{
    const std::optional<::utils::ObjectHandle> handle = storedContextHandle(record, key);
    if (!handle) {
        return nullptr;
    }
    std::shared_ptr<Context> context = framework::resolveInstanceObjectHandle<Context>(resetableExtra, *handle);
    if (!context) {
        warnOfDeadContext(*handle);
    }
    return context;
}

// Stores a handle of `context`, made by this instance, or null. A context of this instance stored
// before can no longer be reached through the record: its tracker container is terminated and its
// handle released first, so a gesture whose end never came leaks no core tracker. Another instance's
// context is left to that instance. A context still stored when the instance is set down (deleted) is
// ended the same way then.
template <ToolContext Context>
void storeContext(const ::utils::Dynamic::Map& resetableExtra, const ::utils::Dynamic::Map& record,
                  const ::utils::Dynamic& key, std::shared_ptr<Context> context)
{
    if (const std::optional<::utils::ObjectHandle> handle = storedContextHandle(record, key)) {
        if (const std::shared_ptr<Context> older =
                framework::releaseInstanceObjectHandle<Context>(resetableExtra, *handle)) {
            older->trackerContainer->terminate();
        }
    }
    if (!context) {
        record.put(key, std::nullopt);
        return;
    }
    const ::utils::ObjectHandle handle = framework::createInstanceObjectHandleEndedAtSetdown(
        resetableExtra, std::move(context), [](Context& stored) { stored.trackerContainer->terminate(); });
    record.put(key, ::utils::Dynamic::Primitive::ofLong(handle));
}

} // namespace components
