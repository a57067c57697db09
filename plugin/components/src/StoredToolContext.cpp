/*
 * Helpers around a tool context kept between calls. They read its handle from a stored record, log
 * when a handle no longer matches a live context, and bind a tracker container to an effect.
 * bindToEffect takes geo and camera inputs from the provider and the camera manager. It builds
 * fresh image, mask and results-storage inputs for the effect on each call, all handed to the
 * container with the given lifetime.
 */
#include "components/StoredToolContext.h"

#include "components/camera/CameraManager.h"
#include "components/inputs/ImageInput.h"
#include "components/inputs/Mask2DInputs.h"
#include "components/inputs/PFResultsStorage.h"

#include "framework/effect/PFEffect.h"
#include "log/Logger.h"

#include <string>

namespace components {

std::optional<::utils::ObjectHandle> storedContextHandle(const ::utils::Dynamic::Map& record,
                                                         const ::utils::Dynamic& key)
{
    // An absent key yields no handle. A present value is read as a primitive's long value.
    const std::optional<::utils::Dynamic> stored = record.get(key);
    if (!stored) {
        return std::nullopt;
    }
    return stored->toPrimitive().longValue();
}

void warnOfDeadContext(::utils::ObjectHandle handle)
{
    static const logging::Logger logger = logging::Logger::withTag("io.corvane.components.StoredToolContext");
    logger.warn("The stored tool context " + std::to_string(handle) +
                " is not this effect's or has ended; no gesture is in progress.");
}

corvane::wn::MutableTracker& bindToEffect(TrackerContainer& container, TrackerProvider& provider,
                                          framework::effect::PFEffect& effect, const ::utils::Lifetime& lifetime)
{
    return container.get(lifetime, provider.getGeoInput(effect), camera::CameraManager::get().getCameraInput(effect),
                         std::make_shared<inputs::ImageInput>(effect), std::make_shared<inputs::PFMask2DInput>(effect),
                         std::make_shared<inputs::PFResultsStorage>(effect));
}

} // namespace components
