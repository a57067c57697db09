// Caches keyed by 64-bit content hashes; a host may supply its own byte cache.
#pragma once

#include "wn/utils/Hash.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace wn {

using ByteVector = std::vector<std::uint8_t>;

template <class T>
class CacheI {
public:
    virtual ~CacheI() = default;
    virtual std::optional<T> get(utils::Hash const& key) = 0;
    // True when the value was newly stored.
    virtual bool store(utils::Hash const& key, T const& value) = 0;
};

} // namespace wn
