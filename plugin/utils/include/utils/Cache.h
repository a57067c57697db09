// Caches whose every entry owns a lifetime: the loader ties to it whatever the value needs, and the
// cache terminates it when the entry leaves. Used by one thread at a time; no lock.
#pragma once

#include "utils/Exceptions.h"
#include "utils/Lifetime.h"
#include "utils/LinkedHashMap.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace utils {

template <class K, class V>
class Cache {
public:
    using Loader = std::function<V(const Lifetime&)>;

    virtual ~Cache() = default;
    // The cached value, or the loader's value made under a new lifetime of the entry.
    virtual V getOrLoad(const K& key, const Loader& loader) = 0;
    // Drops the key's entry and terminates its lifetime; an absent key changes nothing.
    virtual void remove(const K& key) = 0;
    // Drops every entry and terminates their lifetimes, oldest first. When terminations fail, the
    // rest still run, the cache is empty, and the first failure is raised afterwards.
    virtual void clear() = 0;
};

namespace detail {

template <class K, class V, class Hasher, class Equal>
class LifetimeCacheBase : public Cache<K, V> {
public:
    struct Entry {
        LifetimeDefinition definition;
        V value;
    };

    std::size_t size() const { return map_.size(); }
    bool contains(const K& key) const { return map_.contains(key); }

    void remove(const K& key) override
    {
        const auto found = map_.find(key);
        if (found == map_.end()) {
            return;
        }
        LifetimeDefinition definition = found->second.definition;
        map_.erase(key);
        definition.terminate();
    }

    void clear() override
    {
        std::vector<LifetimeDefinition> definitions;
        definitions.reserve(map_.size());
        for (auto& entry : map_) {
            definitions.push_back(entry.second.definition);
        }
        map_.clear();
        std::exception_ptr firstFailure;
        for (auto& definition : definitions) {
            try {
                definition.terminate();
            } catch (...) {
                if (!firstFailure) {
                    firstFailure = std::current_exception();
                }
            }
        }
        if (firstFailure) {
            std::rethrow_exception(firstFailure);
        }
    }

protected:
    std::optional<V> find(const K& key) const
    {
        const auto found = map_.find(key);
        if (found == map_.end()) {
            return std::nullopt;
        }
        return found->second.value;
    }

    // Loads under a new lifetime. A loader that fails has what it already tied to the lifetime
    // released before its failure goes on; nothing is stored.
    V load(const K& key, const typename Cache<K, V>::Loader& loader)
    {
        LifetimeDefinition definition;
        std::optional<V> value;
        try {
            value.emplace(loader(definition.lifetime()));
        } catch (...) {
            try {
                definition.terminate();
            } catch (...) {
                // The loader's own failure is the one the caller needs to see.
            }
            throw;
        }
        map_.insertOrAssign(key, Entry{definition, *value});
        return std::move(*value);
    }

    LinkedHashMap<K, Entry, Hasher, Equal> map_;
};

} // namespace detail

// A bounded cache: a miss when it already holds `capacity` entries first drops them all.
template <class K, class V, class Hasher = std::hash<K>, class Equal = std::equal_to<K>>
class ClearingCache final : public detail::LifetimeCacheBase<K, V, Hasher, Equal> {
public:
    explicit ClearingCache(std::int32_t capacity) : capacity_(capacity)
    {
        if (capacity < 1) {
            throw IllegalArgumentException("Cache capacity must be at least 1, got " + std::to_string(capacity) + ".");
        }
    }

    std::int32_t capacity() const { return capacity_; }

    V getOrLoad(const K& key, const typename Cache<K, V>::Loader& loader) override
    {
        if (std::optional<V> hit = this->find(key)) {
            return std::move(*hit);
        }
        if (this->map_.size() >= static_cast<std::size_t>(capacity_)) {
            this->clear();
        }
        return this->load(key, loader);
    }

private:
    std::int32_t capacity_;
};

// A cache that never drops an entry by itself.
template <class K, class V, class Hasher = std::hash<K>, class Equal = std::equal_to<K>>
class UnlimitedCache final : public detail::LifetimeCacheBase<K, V, Hasher, Equal> {
public:
    V getOrLoad(const K& key, const typename Cache<K, V>::Loader& loader) override
    {
        if (std::optional<V> hit = this->find(key)) {
            return std::move(*hit);
        }
        return this->load(key, loader);
    }
};

} // namespace utils
