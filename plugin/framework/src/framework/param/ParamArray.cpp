// Finding a parameter by id, once per array: its host index from the effect's storage, then its
// record (inside a command) or its stream (outside).
#include "framework/param/ParamArray.h"

#include "utils/Exceptions.h"

namespace framework::param {
namespace {

// Both caches start this large: an effect's code touches a handful of parameters per command.
constexpr std::size_t initialCacheCapacity = 8;

// A missing id throws, and the message names the id.
std::int32_t indexOf(const ecw::EcwParamInfoStorage& storage, const params::ParamId& id)
{
    const auto entry = storage.byParamId.find(id);
    if (entry == storage.byParamId.end()) {
        throw utils::NullReferenceException("The effect declares no parameter " + id.toString() + ".");
    }
    return entry->second.index;
}

// Each id gets one object per array, and a repeated id returns that same object. The object lives
// behind the cache's pointer, so references stay valid when the map rehashes.
template <class Cache, class Make>
Param& cached(Cache& cache, const params::ParamId& id, Make&& make)
{
    if (const auto hit = cache.find(id); hit != cache.end()) {
        return *hit->second;
    }
    auto made = make();
    // The reference is taken before the move, because `made` is empty afterwards.
    auto& kept = *made;
    cache.emplace(id, std::move(made));
    return kept;
}

} // namespace

std::shared_ptr<ae::aegp::ParamStream> PFParam::toStream()
{
    // The stream is made on first request and kept for later calls.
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
    cache_.reserve(initialCacheCapacity);
}

Param& PFParamArray::get(const params::ParamId& id)
{
    return cached(cache_, id, [&] {
        // The host index is looked up once, when the parameter is first made.
        const std::int32_t index = indexOf(*storage_, id);
        PF_ParamDef& record = params_->get(index);
        // The lambda captures copies of the effect pointer, the index and the lifetime. The stream
        // is made only if toStream is called.
        auto makeStream = [effect = effect_, index, lifetime = lifetime_] {
            return effect->getParamStream(index, lifetime);
        };
        return std::make_unique<PFParam>(*suites_, record, std::move(makeStream));
    });
}

AEGPParamArray::AEGPParamArray(std::shared_ptr<ae::aegp::Effect> effect,
                               std::shared_ptr<const ecw::EcwParamInfoStorage> storage, const utils::Lifetime& lifetime)
    : effect_(std::move(effect)), storage_(std::move(storage)), lifetime_(lifetime)
{
    cache_.reserve(initialCacheCapacity);
}

Param& AEGPParamArray::get(const params::ParamId& id)
{
    return cached(cache_, id, [&] {
        // Outside commands the parameter is its stream, fetched once at the parameter's host
        // index.
        return std::make_unique<AEGPParam>(effect_->getParamStream(indexOf(*storage_, id), lifetime_));
    });
}

} // namespace framework::param
