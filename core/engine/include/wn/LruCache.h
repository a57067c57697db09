// The in-memory cache a tracker uses when the host supplies none.
#pragma once

#include "wn/CacheI.h"
#include "wn/caching/Cache.h"
#include "wn/caching/LruStrategy.h"
#include "wn/caching/RamStorage.h"

#include <memory>

namespace wn {

template <class T>
class LruCache : public CacheI<T> {
public:
    explicit LruCache(std::uint64_t capacity)
        : cache(std::make_shared<caching::LruStrategy<utils::Hash>>(),
                std::make_shared<caching::RamStorage<utils::Hash, T>>(), capacity)
    {}

    // A hit counts as a use.
    std::optional<T> get(utils::Hash const& key) override
    {
        std::optional<T> value = cache.storage().load(key);
        if (value) {
            cache.strategy().useKey(key);
        }
        return value;
    }

    bool store(utils::Hash const& key, T const& value) override { return cache.store(key, value); }

private:
    caching::Cache<utils::Hash, T> cache;
};

} // namespace wn
