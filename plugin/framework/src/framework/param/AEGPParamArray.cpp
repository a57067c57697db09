// Finding a parameter of an effect outside commands by id, once per array: its host index from the
// effect's storage, then its stream.
#include "framework/param/AEGPParamArray.h"

#include "ParamLookup.h"

namespace framework::param {

AEGPParamArray::AEGPParamArray(std::shared_ptr<ae::aegp::Effect> effect,
                               std::shared_ptr<const ecw::EcwParamInfoStorage> storage, const utils::Lifetime& lifetime)
    : effect_(std::move(effect)), storage_(std::move(storage)), lifetime_(lifetime)
{
    cache_.reserve(detail::initialCacheCapacity);
}

Param& AEGPParamArray::get(const params::ParamId& id)
{
    return detail::cached(cache_, id, [&] {
        return std::make_unique<AEGPParam>(effect_->getParamStream(ecw::hostIndexOf(*storage_, id), lifetime_));
    });
}

} // namespace framework::param
