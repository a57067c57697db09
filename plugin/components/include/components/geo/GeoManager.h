// The process-wide holder of loaded geometry: the model files, each imported once per path, and the
// built primitives. Commands on the main thread and overlays on render threads share it, so one
// reentrant lock guards every lookup, load, drop and clearing of both caches; loads run under it, so
// a path is imported once even when two threads ask for it together.
#pragma once

#include "corvane/wn/Geo.h"
#include "path/Path.h"
#include "utils/Cache.h"
#include "utils/Hash.h"
#include "utils/Lifetime.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace geo {

// A cache whose every call runs under a lock that it shares with other caches.
template <class K, class V, class Inner>
class GuardedCache final : public utils::Cache<K, V> {
public:
    template <class... Args>
    GuardedCache(std::recursive_mutex& mutex, Args&&... args) : mutex_(mutex), inner_(std::forward<Args>(args)...)
    {}

    V getOrLoad(const K& key, const typename utils::Cache<K, V>::Loader& loader) override
    {
        std::lock_guard lock(mutex_);
        return inner_.getOrLoad(key, loader);
    }
    void remove(const K& key) override
    {
        std::lock_guard lock(mutex_);
        inner_.remove(key);
    }
    void clear() override
    {
        std::lock_guard lock(mutex_);
        inner_.clear();
    }
    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return inner_.size();
    }
    bool contains(const K& key) const
    {
        std::lock_guard lock(mutex_);
        return inner_.contains(key);
    }

private:
    std::recursive_mutex& mutex_;
    Inner inner_;
};

class GeoManager {
public:
    static constexpr std::int32_t primitiveCacheCapacity = 30;

    // Built primitives by geometry hash; a 31st key empties the cache before it is built.
    using PrimitiveCache =
        GuardedCache<utils::Hash, corvane::wn::Geo, utils::ClearingCache<utils::Hash, corvane::wn::Geo>>;
    // Model files by path text; unbounded.
    using ModelFileCache =
        GuardedCache<path::Path, corvane::wn::Geo, utils::UnlimitedCache<path::Path, corvane::wn::Geo>>;

    GeoManager();
    GeoManager(const GeoManager&) = delete;
    GeoManager& operator=(const GeoManager&) = delete;

    // The model file at `path`: the stored geometry, or the file imported now. Both hashes of the
    // geometry are the path text's hash code, so a reload keeps them. An import failure is raised and
    // stores nothing.
    corvane::wn::Geo get(const path::Path& path);

    // Defers the clearing of the model-file cache on `lifetime` (the primitives stay).
    void start(const utils::Lifetime& lifetime);

    PrimitiveCache& primitiveCache() { return primitives_; }
    // Its `remove` drops a path, so that the next `get` imports the file anew.
    ModelFileCache& modelFileCache() { return modelFiles_; }

    // Runs `block` under the lock. A render thread takes a cached geometry and has its core copy or
    // read it under one hold, so that no eviction on another thread ends the geometry in between.
    template <class F>
    decltype(auto) locked(F&& block)
    {
        std::lock_guard lock(mutex_);
        return std::invoke(std::forward<F>(block));
    }

private:
    std::recursive_mutex mutex_;
    PrimitiveCache primitives_;
    ModelFileCache modelFiles_;
};

// The one instance, made on first use and never destroyed.
GeoManager& geoManager();

} // namespace geo
