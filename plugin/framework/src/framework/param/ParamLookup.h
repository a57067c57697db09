// What both parameter arrays share: the host index of an id, and a cache that keeps each parameter.
#pragma once

#include "framework/ecw/ParamInfoStorage.h"
#include "framework/param/Param.h"

#include "utils/Exceptions.h"

#include <cstddef>
#include <cstdint>

namespace framework::param::detail {

// Both caches start this large: an effect's code touches a handful of parameters per command.
inline constexpr std::size_t initialCacheCapacity = 8;

// The host index of a declared id; an undeclared one is a null-reference error.
inline std::int32_t indexOf(const ecw::EcwParamInfoStorage& storage, const params::ParamId& id)
{
    const auto entry = storage.byParamId.find(id);
    if (entry == storage.byParamId.end()) {
        throw utils::NullReferenceException("The effect declares no parameter " + id.toString() + ".");
    }
    return entry->second.index;
}

// The cached parameter of `id`, or the one `make` returns, which is kept. A failing `make` keeps nothing.
template <class Cache, class Make>
Param& cached(Cache& cache, const params::ParamId& id, Make&& make)
{
    if (const auto hit = cache.find(id); hit != cache.end()) {
        return *hit->second;
    }
    auto made = make();
    auto& kept = *made;
    cache.emplace(id, std::move(made));
    return kept;
}

} // namespace framework::param::detail
