// What both parameter arrays share: a cache that keeps each parameter.
#pragma once

#include "framework/ecw/ParamInfoStorage.h"
#include "framework/param/Param.h"

#include <cstddef>
#include <cstdint>

namespace framework::param::detail {

// Both caches start this large: an effect's code touches a handful of parameters per command.
inline constexpr std::size_t initialCacheCapacity = 8;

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
