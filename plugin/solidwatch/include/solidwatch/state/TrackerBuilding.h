// What every tracker of the effect is built from: the four inputs made from the effect, in the order
// geometry, camera, images, 2-D mask, and the state text of "State".
#pragma once

#include "corvane/wn/CopiedResultsStorage.h"
#include "corvane/wn/ResultsStorage.h"
#include "corvane/wn/SolidWatch.h"
#include "corvane/wn/TrackerInputs.h"
#include "framework/effect/AEGPEffect.h"
#include "framework/effect/PFEffect.h"
#include "utils/Lifetime.h"

#include <memory>
#include <optional>

namespace solidwatch::state {

struct TrackerInputs {
    std::shared_ptr<corvane::wn::GeoInput> geo;
    std::shared_ptr<corvane::wn::TrackerCameraInput> camera;
    std::shared_ptr<corvane::wn::ImageInput> images;
    std::shared_ptr<corvane::wn::Mask2DInput> mask;
};

// The inputs of the effect. With `kept`, the instance's identity kept for later work, the custom
// camera and the 2-D mask are read through it, so the inputs serve outside host commands too (a job's
// steps) and follow the instance; without it, only inside this command.
TrackerInputs makeInputs(framework::effect::PFEffect& effect,
                         const std::optional<framework::effect::AEGPEffectConstructorArgs>& kept = std::nullopt);

// A core tracker over the inputs and `storage`, deleted when `lifetime` ends; the object itself stays
// valid until every release of the lifetime has run.
corvane::wn::SolidWatchImpl& makeTracker(const TrackerInputs& inputs,
                                         std::shared_ptr<corvane::wn::ResultsStorage> storage,
                                         const utils::Lifetime& lifetime);

// The same over the core-side copy of the results.
corvane::wn::SolidWatchImpl& makeTracker(const TrackerInputs& inputs,
                                         const corvane::wn::SolidWatchCopiedResultsStorage& copiedStorage,
                                         const utils::Lifetime& lifetime);

// The state to restore from a stored value: a missing value restores as the empty text, never as none.
corvane::wn::SolidWatchState restorable(const std::optional<corvane::wn::SolidWatchState>& value);

// The value of "State" in the current command.
corvane::wn::SolidWatchState commandState(framework::effect::PFEffect& effect);

} // namespace solidwatch::state
