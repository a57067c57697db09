// A cache storage in memory; every value counts 1, so a capacity counts entries.
#pragma once

#include "wn/caching/StorageI.h"

#include <map>

namespace wn::caching {

// Keeps values in memory; each stored entry adds one to the size, so three stored keys give size
// 3.
template <class Key, class Value>
class RamStorage : public StorageI<Key, Value> {
public:
    bool store(Key const& key, Value const& value) override
    {
        // emplace leaves an existing entry untouched, so a duplicate key keeps its old value and
        // is not counted again.
        if (!values.emplace(key, value).second) {
            return false;
        }
        size_ += estimateSize(value);
        return true;
    }

    std::optional<Value> load(Key const& key) const override
    {
        const auto it = values.find(key);
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    void remove(Key const& key) override
    {
        const auto it = values.find(key);
        if (it == values.end()) {
            return;
        }
        // The size is read from the entry before erase invalidates the iterator.
        size_ -= estimateSize(it->second);
        values.erase(it);
    }

    bool contains(Key const& key) const override { return values.count(key) != 0; }
    std::uint64_t estimateSize(Value const& /*value*/) const override { return 1; }
    std::uint64_t size() const override { return size_; }

    void clear() override
    {
        values.clear();
        size_ = 0;
    }

private:
    // Ordered by Key, which therefore needs operator<.
    std::map<Key, Value> values;
    std::uint64_t size_ = 0;
};

} // namespace wn::caching
