// A viewport tool's gesture in progress, kept in the tool's record between host commands: the record
// holds the number of an object handle, the live object stays in the process. Each gesture object
// owns the tracker container its gesture works on (`trackerContainer`). Main thread.
#pragma once

#include "components/TrackerProvider.h"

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

// The live object the stored handle names; null when none is stored or the handle is no longer
// live (the number came with copied instance data whose gesture has ended).
template <ToolContext Context>
std::shared_ptr<Context> storedContext(const ::utils::Dynamic::Map& record, const ::utils::Dynamic& key)
{
    const std::optional<::utils::ObjectHandle> handle = storedContextHandle(record, key);
    return handle ? ::utils::resolveObjectHandle<Context>(*handle) : nullptr;
}

// Stores a handle of `context`, or null. A context stored before can no longer be reached through the
// record: its tracker container is terminated and its handle released first, so a gesture whose end
// never came leaks no core tracker.
template <ToolContext Context>
void storeContext(const ::utils::Dynamic::Map& record, const ::utils::Dynamic& key, std::shared_ptr<Context> context)
{
    if (const std::optional<::utils::ObjectHandle> handle = storedContextHandle(record, key)) {
        if (const std::shared_ptr<Context> older = ::utils::resolveObjectHandle<Context>(*handle)) {
            older->trackerContainer->terminate();
        }
        ::utils::releaseObjectHandle(*handle);
    }
    if (!context) {
        record.put(key, std::nullopt);
        return;
    }
    record.put(key, ::utils::Dynamic::Primitive::ofLong(::utils::createObjectHandle(std::move(context))));
}

} // namespace components
