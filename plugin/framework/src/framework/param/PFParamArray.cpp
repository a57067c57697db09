// Finding a parameter of a host command by id, once per array: its host index from the effect's
// storage, then the command's record at that index.
#include "framework/param/PFParamArray.h"

#include "ParamLookup.h"

namespace framework::param {

std::shared_ptr<ae::aegp::ParamStream> PFParam::toStream()
{
    if (!stream_) {
        stream_ = makeStream_();
    }
    return stream_;
}

PFParamArray::PFParamArray(const ae::SuitesProvider& suites, ae::Params& params,
                           std::shared_ptr<const ecw::EcwParamInfoStorage> storage,
                           std::shared_ptr<ae::aegp::Effect> effect, const utils::Lifetime& lifetime)
    : suites_(&suites), params_(&params), storage_(std::move(storage)), effect_(std::move(effect)), lifetime_(lifetime)
{
    cache_.reserve(detail::initialCacheCapacity);
}

Param& PFParamArray::get(const params::ParamId& id)
{
    return detail::cached(cache_, id, [&] {
        const std::int32_t index = ecw::hostIndexOf(*storage_, id);
        PF_ParamDef& record = params_->get(index);
        auto makeStream = [effect = effect_, index, lifetime = lifetime_] {
            return effect->getParamStream(index, lifetime);
        };
        return std::make_unique<PFParam>(*suites_, record, std::move(makeStream));
    });
}

} // namespace framework::param
