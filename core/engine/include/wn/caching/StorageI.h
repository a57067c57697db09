// Where a cache keeps its values, measured in the storage's own size units.
#pragma once

#include <cstdint>
#include <optional>

namespace wn::caching {

template <class Key, class Value>
class StorageI {
public:
    virtual ~StorageI() = default;
    // False when the key is present already; its value stays.
    virtual bool store(Key const& key, Value const& value) = 0;
    virtual std::optional<Value> load(Key const& key) const = 0;
    virtual void remove(Key const& key) = 0;
    virtual bool contains(Key const& key) const = 0;
    virtual std::uint64_t estimateSize(Value const& value) const = 0;
    virtual std::uint64_t size() const = 0;
    virtual void clear() = 0;
};

} // namespace wn::caching
