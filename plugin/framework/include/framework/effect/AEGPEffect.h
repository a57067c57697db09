// The view of one effect instance outside host commands, through the host's project model, and the
// identity by which code finds an instance again later. Main thread only.
#pragma once

#include "framework/effect/Effect.h"
#include "framework/param/AEGPParamArray.h"

#include "utils/Exceptions.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace framework::effect {

// What is kept of an instance across commands, idle ticks and threads: no host handle, no lifetime.
class AEGPEffectConstructorArgs {
public:
    AEGPEffectConstructorArgs(ae::aegp::Effect::ID id, std::shared_ptr<const ecw::EcwParamInfoStorage> storage,
                              std::optional<std::int64_t> token = std::nullopt)
        : id(id), ecwParamInfoStorage(std::move(storage)), token(token),
          lastFoundAt_(std::make_shared<std::atomic<std::int32_t>>(id.index))
    {}
    const ae::aegp::Effect::ID id;
    const std::shared_ptr<const ecw::EcwParamInfoStorage> ecwParamInfoStorage;
    // The instance's token (framework/InstanceObjects.h) when it was kept for work done later: the
    // instance is then found by its token wherever it has moved on its layer, and not at all once it
    // is gone. Without one, by the position in `id`.
    const std::optional<std::int64_t> token;

    // With a token: the index on its layer where the instance was found last (at first `id`'s), which
    // the next look-up asks first. Every copy of these args shares it, so work that keeps a copy asks
    // the right effect first again after a move.
    std::int32_t lastFoundAt() const { return lastFoundAt_->load(); }
    void noteFoundAt(std::int32_t index) const { lastFoundAt_->store(index); }

private:
    std::shared_ptr<std::atomic<std::int32_t>> lastFoundAt_;
};

class AEGPEffect final : public Effect {
public:
    // `token`: the instance's token when it was found by it.
    AEGPEffect(std::shared_ptr<ae::aegp::Effect> effect, std::shared_ptr<const ecw::EcwParamInfoStorage> storage,
               const utils::Lifetime& lifetime, std::optional<std::int64_t> token = std::nullopt);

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
    const std::optional<std::int64_t>& token() const { return token_; }

private:
    std::shared_ptr<ae::aegp::Effect> effect_;
    std::shared_ptr<const ecw::EcwParamInfoStorage> storage_;
    utils::Lifetime lifetime_;
    param::AEGPParamArray paramArray_;
    std::optional<std::int64_t> token_;
};

// The args of a PFEffect or an AEGPEffect (with the token an AEGPEffect was found by); any other view
// fails with "Impossible branch.".
AEGPEffectConstructorArgs sublimate(Effect& effect);

// What work done later on the instance keeps (a job, an idle task, a worker's report): sublimate's
// args with the instance's token, made now when the instance has none. A PFEffect inside a command
// of its instance on the main thread; an AEGPEffect found without a token asks its instance for it.
AEGPEffectConstructorArgs keptIdentity(Effect& effect);

// Whether two kept identities name one instance: by token when both hold one, otherwise by id.
bool sameInstance(const AEGPEffectConstructorArgs& a, const AEGPEffectConstructorArgs& b);

// The kept instance is gone: deleted, or its layer or composition with it. The one failure by which
// every caller tells a gone instance from any other failure.
class InstanceGoneException : public utils::IllegalStateException {
public:
    InstanceGoneException() : utils::IllegalStateException("The effect no longer exists.") {}
};

// Where a kept instance stands now, for work that must not take flat data for a gone instance.
enum class InstanceState {
    Found,
    // Its own data is flat: the host flattened it (a save) and has not set it up again yet, so it is
    // neither found nor gone. Only a token tells this: the handle that the instance's record, holding
    // the token, was flattened into is still the effect's sequence data. A neighbour's flat data, or an
    // effect without sequence data, tells nothing of the instance.
    Flat,
    Gone,
};

// The instance again, on `lifetime`, and where it stands. With a token: the effect on the kept layer
// whose live data holds the token, asked first where it was found last (`lastFoundAt`, noted anew when
// found elsewhere), then at every other; an effect is asked only when its anchor parameter shows it an
// effect of this framework. Without: the effect at the kept index, none past the layer's effects (after
// a move, the effect now at that index). Gone when its composition or its layer is gone.
struct FoundInstance {
    std::shared_ptr<AEGPEffect> effect; // null unless Found
    InstanceState state = InstanceState::Gone;
};
FoundInstance findInstance(const AEGPEffectConstructorArgs& args, const utils::Lifetime& lifetime);
// The instance when findInstance finds it.
std::optional<std::shared_ptr<AEGPEffect>> getEffect(const AEGPEffectConstructorArgs& args,
                                                     const utils::Lifetime& lifetime);
// getEffect for work that needs the instance: InstanceGoneException where getEffect finds none.
std::shared_ptr<AEGPEffect> requireEffect(const AEGPEffectConstructorArgs& args, const utils::Lifetime& lifetime);
// findInstance's state, on a lifetime of its own.
InstanceState instanceState(const AEGPEffectConstructorArgs& args);

} // namespace framework::effect
