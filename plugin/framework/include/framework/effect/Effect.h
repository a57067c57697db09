// One effect instance, the same to feature code inside a host command (PFEffect) and outside one
// (AEGPEffect).
#pragma once

#include "framework/EffectScheduler.h"
#include "framework/ecw/ParamInfoStorage.h"
#include "framework/param/Param.h"

#include "ae/Time.h"
#include "ae/aegp/Effect.h"
#include "ae/aegp/Layer.h"
#include "utils/Lifetime.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework::effect {

// The one interface feature code holds for an instance, inside a host command (PFEffect) or
// outside one (AEGPEffect), so the same feature code runs in both places.
class Effect {
public:
    virtual ~Effect() = default;

    virtual ae::LayerFrame currentLayerFrame() = 0;
    virtual const std::shared_ptr<const ecw::EcwParamInfoStorage>& ecwParamInfoStorage() const = 0;
    virtual std::int32_t width() = 0;
    virtual std::int32_t height() = 0;
    virtual float pixelAspectRatio() = 0;
    virtual ae::aegp::Effect::ID id() = 0;
    virtual std::shared_ptr<ae::aegp::Layer> layer() = 0;
    virtual const utils::Lifetime& lifetime() const = 0;
    virtual std::string name() = 0;
    virtual param::ParamArray& paramArray() = 0;
    // Not every view can answer: an AEGPEffect fails with "An operation is not implemented." and a
    // PFEffect made for Smart Render fails with an illegal-state error, so only a main-thread
    // command view can rely on it.
    virtual EffectScheduler scheduler() = 0;
    virtual bool selected() = 0;
    virtual void select() = 0;
};

} // namespace framework::effect
