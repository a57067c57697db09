// The view of one effect instance outside host commands, through the host's project model, and the
// identity by which code finds an instance again later. Main thread only.
#pragma once

#include "framework/effect/Effect.h"
#include "framework/param/AEGPParamArray.h"

#include <optional>

namespace framework::effect {

// What is kept of an instance across commands, idle ticks and threads: no host handle, no lifetime.
class AEGPEffectConstructorArgs {
public:
    AEGPEffectConstructorArgs(ae::aegp::Effect::ID id, std::shared_ptr<const ecw::EcwParamInfoStorage> storage)
        : id(id), ecwParamInfoStorage(std::move(storage))
    {}
    const ae::aegp::Effect::ID id;
    const std::shared_ptr<const ecw::EcwParamInfoStorage> ecwParamInfoStorage;
};

class AEGPEffect final : public Effect {
public:
    AEGPEffect(std::shared_ptr<ae::aegp::Effect> effect, std::shared_ptr<const ecw::EcwParamInfoStorage> storage,
               const utils::Lifetime& lifetime);

    // The layer's current time as a layer frame, rounded down.
    ae::LayerFrame currentLayerFrame() override;
    const std::shared_ptr<const ecw::EcwParamInfoStorage>& ecwParamInfoStorage() const override { return storage_; }
    // The size and pixel aspect of the composition that holds the layer.
    std::int32_t width() override;
    std::int32_t height() override;
    float pixelAspectRatio() override;
    ae::aegp::Effect::ID id() override { return effect_->id(); }
    std::shared_ptr<ae::aegp::Layer> layer() override { return effect_->layer(); }
    const utils::Lifetime& lifetime() const override { return lifetime_; }
    std::string name() override { return effect_->name(); }
    param::ParamArray& paramArray() override { return paramArray_; }
    // Not available outside commands: "An operation is not implemented.".
    EffectScheduler scheduler() override;
    bool selected() override { return effect_->selected(); }
    void select() override { effect_->select(); }

    // The instance's live persistent map, read inside a generic command of the instance.
    utils::Dynamic::Map readExtra() const;

    const std::shared_ptr<ae::aegp::Effect>& hostEffect() const { return effect_; }

private:
    std::shared_ptr<ae::aegp::Effect> effect_;
    std::shared_ptr<const ecw::EcwParamInfoStorage> storage_;
    utils::Lifetime lifetime_;
    param::AEGPParamArray paramArray_;
};

// The args of a PFEffect or an AEGPEffect; any other view fails with "Impossible branch.".
AEGPEffectConstructorArgs sublimate(Effect& effect);

// The instance again, on `lifetime`; none when its composition is gone, its layer is gone or no
// effect is at the kept index any more (after a move, the effect now at that index).
std::optional<std::shared_ptr<AEGPEffect>> getEffect(const AEGPEffectConstructorArgs& args,
                                                     const utils::Lifetime& lifetime);

} // namespace framework::effect
