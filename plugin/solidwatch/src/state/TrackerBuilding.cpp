// Building the effect's tracker from its inputs.
#include "solidwatch/state/TrackerBuilding.h"

#include "solidwatch/components/geo/GeoManager.h"
#include "solidwatch/state/SolidWatchStateArbitraryParamHandler.h"

#include "components/camera/CameraManager.h"
#include "components/inputs/ImageInput.h"
#include "components/inputs/Mask2DInputs.h"
#include "params/SolidWatchParams.h"

namespace solidwatch::state {

// Geo and images always come from the effect. When kept is given, the camera and mask come from
// the AEGP constructor arguments; otherwise they come from the PF effect.
TrackerInputs makeInputs(framework::effect::PFEffect& effect,
                         const std::optional<framework::effect::AEGPEffectConstructorArgs>& kept)
{
    TrackerInputs inputs;
    inputs.geo = components::geo::GeoManager::get().getGeoInput(effect);
    const ::components::camera::CameraManager& cameras = ::components::camera::CameraManager::get();
    // Calls the CameraManager overload that matches the source chosen for this tracker.
    inputs.camera = kept ? cameras.getCameraInput(effect, *kept) : cameras.getCameraInput(effect);
    inputs.images = std::make_shared<::components::inputs::ImageInput>(effect);
    if (kept) {
        inputs.mask = std::make_shared<::components::inputs::AEGPMask2DInput>(*kept);
    } else {
        inputs.mask = std::make_shared<::components::inputs::PFMask2DInput>(effect);
    }
    return inputs;
}

// The tracker lives in a heap optional that the deferred reset shares. The returned reference is
// therefore valid until lifetime ends, and the tracker is destroyed in place at that point.
corvane::wn::SolidWatchImpl& makeTracker(const TrackerInputs& inputs,
                                         std::shared_ptr<corvane::wn::ResultsStorage> storage,
                                         const utils::Lifetime& lifetime)
{
    // Deferred before the tracker allocates its core handle, so the object is dropped after the handle's
    // release has run.
    auto holder = std::make_shared<std::optional<corvane::wn::SolidWatchImpl>>();
    lifetime.defer([holder] { holder->reset(); });
    // If the constructor throws, the optional stays empty, and the deferred reset then does
    // nothing.
    return holder->emplace(inputs.geo, inputs.camera, inputs.images, inputs.mask, storage, lifetime);
}

// This overload builds from copied results storage. It keeps the same defer-before-emplace order
// as the overload above.
corvane::wn::SolidWatchImpl& makeTracker(const TrackerInputs& inputs,
                                         const corvane::wn::SolidWatchCopiedResultsStorage& copiedStorage,
                                         const utils::Lifetime& lifetime)
{
    auto holder = std::make_shared<std::optional<corvane::wn::SolidWatchImpl>>();
    lifetime.defer([holder] { holder->reset(); });
    return holder->emplace(inputs.geo, inputs.camera, inputs.images, inputs.mask, copiedStorage, lifetime);
}

// An unset value becomes a default-constructed state, so an instance with no stored state loads as
// an empty tracker.
corvane::wn::SolidWatchState restorable(const std::optional<corvane::wn::SolidWatchState>& value)
{
    return value ? *value : corvane::wn::SolidWatchState{};
}

// Reads from the command's param array, not the project stream, and returns a copy.
corvane::wn::SolidWatchState commandState(framework::effect::PFEffect& effect)
{
    framework::param::Param& state = effect.paramArray().get(params::SolidWatchParams::get().state);
    return restorable(state.toArbitrary<SolidWatchStateArbitraryParamHandler::Value>()->getPrimitiveDisposableValue());
}

} // namespace solidwatch::state
