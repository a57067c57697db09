// A bounded cache: a storage for the values and a strategy that picks what to give up for room.
#pragma once

#include "logging/Logging.h"
#include "wn/caching/StorageError.h"
#include "wn/caching/StorageI.h"
#include "wn/caching/StrategyI.h"

#include <cstdint>
#include <memory>

namespace wn::caching {

template <class Key, class Value>
class Cache {
public:
    Cache(std::shared_ptr<StrategyI<Key>> strategy, std::shared_ptr<StorageI<Key, Value>> storage,
          std::uint64_t capacity)
        : strategy_(std::move(strategy)), storage_(std::move(storage)), capacity(capacity)
    {}

    // False, with nothing changed, for a key that is present already (its recency stays), when no
    // room can be made, or when the storage fails.
    bool store(Key const& key, Value const& value)
    {
        if (storage_->contains(key)) {
            return false;
        }
        if (!ensureCapacity(storage_->estimateSize(value))) {
            WN_LOG_DEBUG << "Unable to store a new value in cache";
            return false;
        }
        bool stored = false;
        try {
            stored = storage_->store(key, value);
        } catch (StorageError const& error) {
            WN_LOG_WARN << "Cache storage error: " << error.what();
            return false;
        }
        strategy_->useKey(key);
        return stored;
    }

    // Gives up keys in the strategy's order until `amount` more fits; whether it fits.
    bool ensureCapacity(std::uint64_t amount)
    {
        while (capacity < storage_->size() + amount) {
            const std::optional<Key> victim = strategy_->nextToRemove();
            if (!victim) {
                break;
            }
            storage_->remove(*victim);
            strategy_->removeKey(*victim);
        }
        return capacity >= storage_->size() + amount;
    }

    StrategyI<Key>& strategy() { return *strategy_; }
    StorageI<Key, Value>& storage() { return *storage_; }

private:
    std::shared_ptr<StrategyI<Key>> strategy_;
    std::shared_ptr<StorageI<Key, Value>> storage_;
    std::uint64_t capacity;
};

} // namespace wn::caching
