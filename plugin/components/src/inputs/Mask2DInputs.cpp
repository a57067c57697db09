// Loading the 2-D mask inside and outside host commands.
#include "components/inputs/Mask2DInputs.h"

#include "components/MasksManager.h"
#include "components/inputs/ToMask.h"

#include "ae/HostErrors.h"
#include "ae/Time.h"
#include "ae/aegp/HostCall.h"
#include "ae/aegp/ParamStream.h"
#include "params/SolidWatchParams.h"
#include "utils/Exceptions.h"

#include <cstdint>
#include <limits>
#include <memory>

namespace components::inputs {

namespace {

constexpr const char* requiredValue = "Required value was null.";

// Finds the host index of the mask layer parameter through the ECW parameter info storage. A
// missing storage or a missing entry throws NullReferenceException.
std::int32_t layerControlIndex(const framework::effect::PFEffect& effect)
{
    const auto& storage = effect.ecwParamInfoStorage();
    if (!storage) {
        throw utils::NullReferenceException(requiredValue);
    }
    const auto entry = storage->byParamId.find(params::SolidWatchParams::Masks::get().layer);
    if (entry == storage->byParamId.end()) {
        throw utils::NullReferenceException(requiredValue);
    }
    return entry->second.index;
}

// Reads the mask channel popup; an option whose payload is not a Channel throws
// IllegalStateException.
MasksManager::Channel chosenChannel(framework::effect::PFEffect& effect)
{
    const MasksManager& masks = MasksManager::get();
    const framework::PopupOption option = effect.paramArray()
                                              .get(params::SolidWatchParams::Masks::get().channel)
                                              .toPopup(masks.channelLayout())
                                              ->getValue();
    const auto* channel = option.obj.tryAs<MasksManager::Channel>();
    if (!channel) {
        throw utils::IllegalStateException("Impossible branch");
    }
    return *channel;
}

// Whether the layer control's stored value (a double from the project) names a layer: within the range
// of a 32-bit id, which no NaN, infinity or out-of-range value of a damaged project is, and not 0 once
// cut to that id (no layer chosen).
bool namesALayer(double stored)
{
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    // beyondHighest is 2^31, one past the largest 32-bit id, hence the strict comparison. For
    // example, 2147483647.9 passes and truncates to 2147483647, while 2147483648 is rejected, so
    // the cast below stays defined.
    constexpr double beyondHighest = -lowest;
    return stored >= lowest && stored < beyondHighest && static_cast<std::int32_t>(stored) != 0;
}

} // namespace

std::optional<corvane::wn::LoadedMask> PFMask2DInput::load(utils::Frame frame, const utils::Lifetime& lifetime)
{
    // The checkout time is the layer frame converted through the layer's own time mapping.
    const std::int32_t index = layerControlIndex(effect_);
    const A_Time time = ae::LayerTime::fromFrame(effect_.layer(), ae::LayerFrame{frame}).timestamp();
    const ae::InData& inData = effect_.inData();
    return utils::withTemporaryLifetime([&](const utils::Lifetime& local) -> std::optional<corvane::wn::LoadedMask> {
        const PF_InteractCallbacks& callbacks = inData.inter();
        const PF_ProgPtr effectRef = inData.effectRef();
        const auto checkin = AE_SUITE_CALL(callbacks, checkin_param);
        // The layer parameter is checked out at that time and checked back in when local ends,
        // which is after toMask has read record->u.ld. An error from either call throws.
        const std::shared_ptr<PF_ParamDef> record =
            local
                .allocate(
                    [&] {
                        auto checkedOut = std::make_shared<PF_ParamDef>();
                        ae::checkPFErr(AE_SUITE_CALL(callbacks, checkout_param)(
                            effectRef, index, time.value, inData.timeStep(), time.scale, checkedOut.get()));
                        return checkedOut;
                    },
                    [checkin, effectRef](const std::shared_ptr<PF_ParamDef>& checkedOut) {
                        ae::checkPFErr(checkin(effectRef, checkedOut.get()));
                    })
                .resource();
        const MasksManager::Channel channel = chosenChannel(effect_);
        // toMask allocates on the outer lifetime, so the returned mask outlives the checkout,
        // which ends with local.
        return toMask(inData, record->u.ld, channel, lifetime);
    });
}

std::optional<corvane::wn::LoadedMask> AEGPMask2DInput::load(utils::Frame frame, const utils::Lifetime& lifetime)
{
    return utils::withTemporaryLifetime([&](const utils::Lifetime& local) -> std::optional<corvane::wn::LoadedMask> {
        // The effect is found on the local lifetime and released when this call returns.
        const std::shared_ptr<framework::effect::AEGPEffect> effect = framework::effect::requireEffect(effect_, local);
        const auto stream = effect->paramArray().get(params::SolidWatchParams::Masks::get().layer).toStream();
        const AEGP_StreamValue2 chosen = stream->nonTimeVariableView().getRawValue(local).resource();
        // A stored value that names no layer gives nullopt without entering a host command.
        if (!namesALayer(chosen.val.one_d)) {
            return std::nullopt;
        }
        std::optional<corvane::wn::LoadedMask> kept;
        // The PF-side load runs inside callGeneric, through a PFEffect view over that command's in
        // data, out data and params. kept carries the result out of the callback.
        effect->hostEffect()->callGeneric([&](const ae::InData& inData, const ae::OutData& outData, ae::Params& params,
                                              const utils::Lifetime& command) {
            framework::effect::PFEffect view(inData, outData, params, effect_.ecwParamInfoStorage, command);
            // The mask is allocated on the caller's lifetime, not on command or local.
            kept = PFMask2DInput(view).load(frame, lifetime);
        });
        return kept;
    });
}

} // namespace components::inputs
