// Default byte caches.
#include "wn/detail/CacheDefaults.h"

#include "wn/LruCache.h"

namespace wn::detail {

// A given cache is returned as is and the capacity is ignored; only a null pointer gets a new LRU
// cache of that capacity.
std::shared_ptr<CacheI<ByteVector>> useCacheOrDefault(std::shared_ptr<CacheI<ByteVector>> const& cache,
                                                      std::uint64_t capacity)
{
    if (cache) {
        return cache;
    }
    return std::make_shared<LruCache<ByteVector>>(capacity);
}

} // namespace wn::detail
